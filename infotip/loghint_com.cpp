// The in-process COM server of the IGC info tip: module state, the exports
// DllGetClassObject and DllCanUnloadNow, the class factory and FileInfotipExt.
//
// Everything here runs inside the shell's process: no exception leaves a COM method,
// and nothing ends the process.
#include <windows.h>
// The COM and shell headers need windows.h first.
#include <objidl.h>
#include <shlguid.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <new>
#include <string>

#include "igctip.h"
#include "loghint_module.h"

// Set by DllMain at process attach; the registration code passes it to GetModuleFileNameW to write
// this DLL's path.
HINSTANCE g_module = nullptr;

namespace {

// Each living handler and class factory holds one count, and so does each LockServer(TRUE) until
// its LockServer(FALSE); DllCanUnloadNow allows unloading only while it is not above 0.
LONG volatile s_lockCount = 0;

// The shell asks for tips of files; a device or pipe behind an .igc name could block
// a read for ever, so only disk files are read.
class Win32FileSource : public infotip::ByteSource {
  public:
    explicit Win32FileSource(const wchar_t* path)
        : file(CreateFileW(path, GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)) {
        // Anything but a disk file is closed again and the source reads as nothing, so writeTip
        // shows the values of an unreadable file instead of blocking on a read.
        if (file != INVALID_HANDLE_VALUE && GetFileType(file) != FILE_TYPE_DISK) {
            CloseHandle(file);
            file = INVALID_HANDLE_VALUE;
        }
    }
    ~Win32FileSource() override {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
    Win32FileSource(const Win32FileSource&) = delete;
    Win32FileSource& operator=(const Win32FileSource&) = delete;

    bool isOpen() const { return file != INVALID_HANDLE_VALUE; }

    std::size_t read(char* buffer, std::size_t size) override {
        DWORD got = 0;
        // ReadFile takes a DWORD count, so each call asks for at most 1 MiB; a larger request gets
        // fewer bytes, which the ByteSource contract allows.
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
        // A failed read returns 0, which ByteSource defines as the end of the data or a read
        // error.
        if (!isOpen() || !ReadFile(file, buffer, want, &got, nullptr)) return 0;
        return got;
    }

  private:
    HANDLE file;
};

// Wide characters of a tip with its terminator.
constexpr std::size_t kTipChars = 772;
// writeTip lets widenTip produce at most kTipChars - 1 units, so the text and its terminator
// always fit the buffer GetInfoTip allocates.
static_assert(kTipChars == infotip::kTipMaxUnits + 1);

class FileInfotipExt final : public IPersistFile, public IQueryInfo {
  public:
    // The lock taken here is returned only by the destructor, so the DLL cannot be unloaded while
    // any handler lives.
    FileInfotipExt() { moduleLock(); }
    FileInfotipExt(const FileInfotipExt&) = delete;
    FileInfotipExt& operator=(const FileInfotipExt&) = delete;

    // IUnknown, shared by both faces; IUnknown itself is the IPersistFile face.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        // QISearch answers IID_IUnknown with the first entry's pointer, the IPersistFile face, so
        // both faces report the same identity.
        static const QITAB kInterfaces[] = {
            QITABENTMULTI2(FileInfotipExt, IID_IPersistFile, IPersistFile),
            QITABENTMULTI2(FileInfotipExt, IID_IQueryInfo, IQueryInfo),
            {nullptr, 0},
        };
        if (!ppv) return E_POINTER;
        return QISearch(this, kInterfaces, riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&m_cnt); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG count = InterlockedDecrement(&m_cnt);
        if (count == 0) delete this;
        return count;
    }

    // IPersistFile: only Load is needed by the shell.
    STDMETHODIMP GetClassID(CLSID*) override { return E_NOTIMPL; }
    STDMETHODIMP IsDirty() override { return E_NOTIMPL; }
    STDMETHODIMP Load(LPCOLESTR name, DWORD) override;
    STDMETHODIMP Save(LPCOLESTR, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP SaveCompleted(LPCOLESTR) override { return E_NOTIMPL; }
    STDMETHODIMP GetCurFile(LPOLESTR*) override { return E_NOTIMPL; }

    // IQueryInfo
    STDMETHODIMP GetInfoTip(DWORD, PWSTR* tip) override;
    STDMETHODIMP GetInfoFlags(DWORD*) override { return E_NOTIMPL; }

  private:
    ~FileInfotipExt() { moduleUnlock(); }
    HRESULT writeTip(PWSTR text) const noexcept;

    // Starts at 1: the creator owns that first reference and gives it up after handing out the
    // interface asked for.
    LONG volatile m_cnt = 1;
    // Written by Load and read by writeTip; before any Load it is empty, CreateFileW fails on it,
    // and the tip is that of an unreadable file.
    WCHAR fileName[MAX_PATH] = {};
};

STDMETHODIMP FileInfotipExt::Load(LPCOLESTR name, DWORD) {
    if (!name) return E_POINTER;
    // wcsnlen never reads past MAX_PATH units: a 300-unit name gives length 260 and kept 259, so
    // the cut name is stored and ERROR_INSUFFICIENT_BUFFER returned.
    std::size_t length = wcsnlen(name, MAX_PATH);
    std::size_t kept = std::min<std::size_t>(length, MAX_PATH - 1);
    std::copy_n(name, kept, fileName);
    fileName[kept] = L'\0';
    return kept < length ? HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) : S_OK;
}

STDMETHODIMP FileInfotipExt::GetInfoTip(DWORD, PWSTR* tip) {
    if (!tip) return E_POINTER;
    *tip = nullptr;
    // The shell frees the returned tip with CoTaskMemFree, so it is allocated with CoTaskMemAlloc;
    // on failure it is freed here and *tip stays null.
    auto text = static_cast<PWSTR>(CoTaskMemAlloc(kTipChars * sizeof(WCHAR)));
    if (!text) return E_OUTOFMEMORY;
    HRESULT hr = writeTip(text);
    if (FAILED(hr)) {
        CoTaskMemFree(text);
        return hr;
    }
    *tip = text;
    return S_OK;
}

// Reads the file again on every call: the shell may ask while the log is still being
// written.
HRESULT FileInfotipExt::writeTip(PWSTR text) const noexcept {
    try {
        Win32FileSource file(fileName);
        infotip::IgcTipValuesT values =
            file.isOpen() ? infotip::readIgcTipValues(file) : infotip::unreadableFileTipValues();
        std::u16string wide = infotip::widenTip(infotip::formatIgcTip(values), kTipChars - 1);
        // At most 771 units are copied, so the terminator lands no later than the buffer's last
        // element, index 771.
        std::copy(wide.begin(), wide.end(), text);
        text[wide.size()] = L'\0';
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

class LogHintClassFactory final : public IClassFactory {
  public:
    LogHintClassFactory() { moduleLock(); }
    LogHintClassFactory(const LogHintClassFactory&) = delete;
    LogHintClassFactory& operator=(const LogHintClassFactory&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        static const QITAB kInterfaces[] = {
            QITABENTMULTI2(LogHintClassFactory, IID_IClassFactory, IClassFactory),
            {nullptr, 0},
        };
        if (!ppv) return E_POINTER;
        return QISearch(this, kInterfaces, riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&m_cnt); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG count = InterlockedDecrement(&m_cnt);
        if (count == 0) delete this;
        return count;
    }

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto handler = new (std::nothrow) FileInfotipExt;
        if (!handler) return E_OUTOFMEMORY;
        // After QueryInterface the creation reference is dropped: on success the caller's
        // reference keeps the object alive; on failure this Release brings the count to 0 and
        // deletes it.
        HRESULT hr = handler->QueryInterface(riid, ppv);
        handler->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock)
            moduleLock();
        else
            moduleUnlock();
        return S_OK;
    }

  private:
    ~LogHintClassFactory() { moduleUnlock(); }

    LONG volatile m_cnt = 1;
};

}  // namespace

void moduleLock() {
    InterlockedIncrement(&s_lockCount);
}
void moduleUnlock() {
    InterlockedDecrement(&s_lockCount);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(rclsid, kClsidFileInfotipExt)) return CLASS_E_CLASSNOTAVAILABLE;
    auto factory = new (std::nothrow) LogHintClassFactory;
    if (!factory) return E_OUTOFMEMORY;
    HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
}

STDAPI DllCanUnloadNow() {
    // S_FALSE while any handler, factory or server lock remains keeps the shell from unloading the
    // DLL.
    return s_lockCount > 0 ? S_FALSE : S_OK;
}
