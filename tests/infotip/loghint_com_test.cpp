// The shell extension DLL loaded the way COM loads it, without the registry: its
// exports, the class factory and FileInfotipExt with both of its faces.
#include <windows.h>
// The COM and shell headers need windows.h first.
#include <objidl.h>
#include <shlguid.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "loghint_module.h"

namespace {

#ifdef _WIN64
// The DLL is loaded by name, so the one that matches the test's bitness must lie where
// LoadLibraryW searches.
const wchar_t kDllName[] = L"loghint64.dll";
#else
const wchar_t kDllName[] = L"loghint32.dll";
#endif

// {00000000-0000-0000-0000-0000DEADBEEF}: an interface nobody implements.
const IID kOtherIid = {0, 0, 0, {0, 0, 0, 0, 0xDE, 0xAD, 0xBE, 0xEF}};

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();

// Returns null when the module did not load or the name is not exported; SetUp turns either case
// into a failed assertion.
template <typename Fn>
Fn entry(HMODULE module, const char* name) {
    // FARPROC is a placeholder type; the export's real signature is known to us.
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                  : nullptr;
}

// The DLL beside the test program, loaded once for the whole run.
struct Server {
    // Members initialise in declaration order, so module is set before the two lookups use it.
    HMODULE module = LoadLibraryW(kDllName);
    GetClassObjectFn getClassObject = entry<GetClassObjectFn>(module, "DllGetClassObject");
    CanUnloadNowFn canUnloadNow = entry<CanUnloadNowFn>(module, "DllCanUnloadNow");
};

const Server& server() {
    // The function-local static loads the DLL on first use and never unloads it, so the object
    // counts behind DllCanUnloadNow carry over from one test to the next.
    static Server s;
    return s;
}

class LogHintServer : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(server().module, nullptr) << "cannot load the DLL, error " << GetLastError();
        ASSERT_NE(server().getClassObject, nullptr);
        ASSERT_NE(server().canUnloadNow, nullptr);
        // Every test must start and end with DllCanUnloadNow returning S_OK. That needs each
        // factory, handler and server lock released, so a leak shows up in the TearDown of the
        // test that caused it.
        ASSERT_EQ(server().canUnloadNow(), S_OK) << "a test before left an object alive";
    }
    void TearDown() override { EXPECT_EQ(server().canUnloadNow(), S_OK) << "an object leaked"; }

    // Returns null and records a failure when DllGetClassObject refuses; otherwise the caller owns
    // one reference.
    static IClassFactory* factory() {
        IClassFactory* f = nullptr;
        EXPECT_EQ(server().getClassObject(kClsidFileInfotipExt, IID_IClassFactory,
                                          reinterpret_cast<void**>(&f)),
                  S_OK);
        return f;
    }

    // The factory is released as soon as it has made the handler, leaving the caller with the
    // handler's only reference.
    static IPersistFile* handler() {
        IClassFactory* f = factory();
        if (!f) return nullptr;
        IPersistFile* file = nullptr;
        EXPECT_EQ(f->CreateInstance(nullptr, IID_IPersistFile, reinterpret_cast<void**>(&file)),
                  S_OK);
        f->Release();
        return file;
    }

    // The tip of `path`, or the failure of Load or GetInfoTip as "error 0x...".
    static std::wstring tipOf(const std::wstring& path, HRESULT* loadResult = nullptr) {
        IPersistFile* file = handler();
        if (!file) return L"no handler";
        // The result of Load is only reported. GetInfoTip is asked in any case, so a failed Load
        // shows up as whatever tip the handler then gives.
        HRESULT hr = file->Load(path.c_str(), STGM_READ);
        if (loadResult) *loadResult = hr;
        IQueryInfo* info = nullptr;
        std::wstring tip = L"no IQueryInfo";
        if (file->QueryInterface(IID_IQueryInfo, reinterpret_cast<void**>(&info)) == S_OK) {
            PWSTR text = nullptr;
            hr = info->GetInfoTip(QITIPF_DEFAULT, &text);
            // A failed GetInfoTip, or null text, gives "error " followed by hr. std::to_wstring
            // prints hr as a signed decimal, so failure codes appear negative.
            tip = SUCCEEDED(hr) && text ? text : L"error " + std::to_wstring(hr);
            // CoTaskMemFree accepts null, so this runs whether or not text was set.
            CoTaskMemFree(text);
            info->Release();
        }
        file->Release();
        return tip;
    }
};

TEST_F(LogHintServer, UnloadAllowedOnlyWhenNothingLives) {
    IClassFactory* f = factory();
    ASSERT_NE(f, nullptr);
    // A live factory on its own already keeps the server from unloading.
    EXPECT_EQ(server().canUnloadNow(), S_FALSE);

    IQueryInfo* info = nullptr;
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IQueryInfo, reinterpret_cast<void**>(&info)), S_OK);
    // The factory is gone once Release returns 0, yet the handler it made still keeps the server
    // loaded.
    EXPECT_EQ(f->Release(), 0u);
    EXPECT_EQ(server().canUnloadNow(), S_FALSE) << "the handler still lives";
    info->AddRef();
    EXPECT_EQ(info->Release(), 1u);
    EXPECT_EQ(server().canUnloadNow(), S_FALSE);
    EXPECT_EQ(info->Release(), 0u);
    EXPECT_EQ(server().canUnloadNow(), S_OK);

    f = factory();
    ASSERT_NE(f, nullptr);
    // LockServer(TRUE) keeps the server loaded with no object alive. A second factory is needed to
    // undo the lock, and releasing it brings the counts back to zero for TearDown.
    EXPECT_EQ(f->LockServer(TRUE), S_OK);
    EXPECT_EQ(f->Release(), 0u);
    EXPECT_EQ(server().canUnloadNow(), S_FALSE) << "locked";
    f = factory();
    EXPECT_EQ(f->LockServer(FALSE), S_OK);
    f->Release();
}

TEST_F(LogHintServer, ClassObjectOnlyForItsOwnClass) {
    void* object = reinterpret_cast<void*>(1);
    // Any CLSID other than kClsidFileInfotipExt is refused. The out pointer, preset to 1, must be
    // set to null on every failure.
    EXPECT_EQ(server().getClassObject(IID_IQueryInfo, IID_IClassFactory, &object),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);

    object = reinterpret_cast<void*>(1);
    EXPECT_EQ(server().getClassObject(kClsidFileInfotipExt, kOtherIid, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);

    IUnknown* unknown = nullptr;
    ASSERT_EQ(server().getClassObject(kClsidFileInfotipExt, IID_IUnknown,
                                      reinterpret_cast<void**>(&unknown)),
              S_OK);
    IClassFactory* f = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
    // The factory's IUnknown and IClassFactory are the same pointer.
    EXPECT_EQ(static_cast<IUnknown*>(f), unknown);
    f->Release();
    unknown->Release();
}

TEST_F(LogHintServer, FactoryRefusesAggregationAndUnknownInterfaces) {
    IClassFactory* f = factory();
    ASSERT_NE(f, nullptr);
    void* object = reinterpret_cast<void*>(1);
    // Passing the factory as the outer unknown makes it non-null, and CreateInstance must refuse
    // any non-null outer.
    IUnknown* outer = f;
    EXPECT_EQ(f->CreateInstance(outer, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    object = reinterpret_cast<void*>(1);
    EXPECT_EQ(f->CreateInstance(nullptr, kOtherIid, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    // The refused creations left nothing alive, so only the factory counts.
    EXPECT_EQ(server().canUnloadNow(), S_FALSE) << "only the factory lives";
    f->Release();
}

TEST_F(LogHintServer, HandlerFacesShareOneObject) {
    IPersistFile* file = handler();
    ASSERT_NE(file, nullptr);
    IUnknown* unknown = nullptr;
    IQueryInfo* info = nullptr;
    ASSERT_EQ(file->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    // IUnknown is the same pointer as IPersistFile, while IQueryInfo is a different pointer into
    // the same object. QueryInterface must lead from each face to the other.
    EXPECT_EQ(unknown, static_cast<IUnknown*>(file)) << "IUnknown is the IPersistFile face";
    ASSERT_EQ(file->QueryInterface(IID_IQueryInfo, reinterpret_cast<void**>(&info)), S_OK);
    EXPECT_NE(static_cast<void*>(info), static_cast<void*>(file));

    IPersistFile* back = nullptr;
    ASSERT_EQ(info->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&back)), S_OK);
    EXPECT_EQ(back, file);
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(info->QueryInterface(kOtherIid, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    // The handler does not hand out the factory interface.
    EXPECT_EQ(info->QueryInterface(IID_IClassFactory, &object), E_NOINTERFACE);

    // One count for both faces: five references taken, the last release frees.
    EXPECT_EQ(back->Release(), 3u);
    EXPECT_EQ(unknown->Release(), 2u);
    EXPECT_EQ(file->Release(), 1u);
    // The object lives while info holds the last reference, so the server still cannot unload.
    EXPECT_EQ(server().canUnloadNow(), S_FALSE);
    EXPECT_EQ(info->Release(), 0u);
}

TEST_F(LogHintServer, UnusedMethodsAreNotImplemented) {
    IPersistFile* file = handler();
    ASSERT_NE(file, nullptr);
    CLSID clsid;
    LPOLESTR name = nullptr;
    // Of these two interfaces, only Load and GetInfoTip do any work; the rest return E_NOTIMPL.
    EXPECT_EQ(file->GetClassID(&clsid), E_NOTIMPL);
    EXPECT_EQ(file->IsDirty(), E_NOTIMPL);
    EXPECT_EQ(file->Save(L"x.igc", TRUE), E_NOTIMPL);
    EXPECT_EQ(file->SaveCompleted(L"x.igc"), E_NOTIMPL);
    EXPECT_EQ(file->GetCurFile(&name), E_NOTIMPL);
    IQueryInfo* info = nullptr;
    ASSERT_EQ(file->QueryInterface(IID_IQueryInfo, reinterpret_cast<void**>(&info)), S_OK);
    DWORD flags = 0;
    EXPECT_EQ(info->GetInfoFlags(&flags), E_NOTIMPL);
    info->Release();
    file->Release();
}

TEST_F(LogHintServer, LoadKeepsNamesUpTo259Characters) {
    const HRESULT kInsufficientBuffer = static_cast<HRESULT>(0x8007007A);
    const struct {
        std::size_t length;
        HRESULT result;
    } cases[] = {{259, S_OK}, {260, kInsufficientBuffer}, {300, kInsufficientBuffer}};
    for (const auto& c : cases) {
        HRESULT load = E_FAIL;
        std::wstring tip = tipOf(L"C:\\" + std::wstring(c.length - 7, L'n') + L".igc", &load);
        EXPECT_EQ(load, c.result) << c.length;
        // These files do not exist, and a name that was not kept ends the same way: GetInfoTip
        // still answers, with File Error twice.
        EXPECT_EQ(tip, L"  File Error  File Error") << c.length;
    }
}

TEST_F(LogHintServer, NullPointersAreRefused) {
    IPersistFile* file = handler();
    ASSERT_NE(file, nullptr);
    // Each null pointer argument gets E_POINTER instead of being dereferenced, including the out
    // pointer of DllGetClassObject.
    EXPECT_EQ(file->Load(nullptr, STGM_READ), E_POINTER);
    IQueryInfo* info = nullptr;
    ASSERT_EQ(file->QueryInterface(IID_IQueryInfo, reinterpret_cast<void**>(&info)), S_OK);
    EXPECT_EQ(info->GetInfoTip(QITIPF_DEFAULT, nullptr), E_POINTER);
    EXPECT_EQ(info->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    info->Release();
    file->Release();
    EXPECT_EQ(server().getClassObject(kClsidFileInfotipExt, IID_IClassFactory, nullptr), E_POINTER);
}

// Uses two calls, the first for the length and the second for the text. An empty input gives an
// empty string.
std::wstring widen(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

TEST_F(LogHintServer, FixtureFilesGiveTheirTips) {
    std::ifstream table(VK_TEST_DATA_DIR "/fixtures/tips.txt", std::ios::binary);
    ASSERT_TRUE(table);
    std::string line;
    int count = 0;
    // The same tab-separated table as the portable test, read here through Load and GetInfoTip.
    // Tips are stored as UTF-8 and widened before they are compared.
    while (std::getline(table, line)) {
        std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        std::wstring path = widen(VK_TEST_DATA_DIR "/fixtures/" + line.substr(0, tab));
        EXPECT_EQ(tipOf(path), widen(line.substr(tab + 1))) << line;
        ++count;
    }
    EXPECT_GE(count, 7);
}

// A file of our own in the temporary folder, removed again at the end of the test.
class TempFile {
  public:
    // path stays empty when no temporary name can be made, and tests check for that with
    // ASSERT_FALSE. GetTempFileNameW with 0 creates the file, and CREATE_ALWAYS then rewrites it
    // with content.
    explicit TempFile(const std::string& content) {
        wchar_t dir[MAX_PATH + 1];
        wchar_t name[MAX_PATH + 1];
        if (GetTempPathW(MAX_PATH + 1, dir) && GetTempFileNameW(dir, L"lgh", 0, name)) {
            path = name;
            HANDLE h = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            DWORD written = 0;
            if (h != INVALID_HANDLE_VALUE) {
                WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
                CloseHandle(h);
            }
        }
    }
    // Deletes the file only when one was created.
    ~TempFile() {
        if (!path.empty()) DeleteFileW(path.c_str());
    }
    std::wstring path;
};

TEST_F(LogHintServer, TipIsCutTo771Characters) {
    TempFile file("HFCIDCOMPETITIONID:X1\nHFPLTPILOT:" + std::string(5000, 'p') + "\n");
    ASSERT_FALSE(file.path.empty());
    std::wstring tip = tipOf(file.path);
    // With a limit of 771 units, the padded id and two spaces take 5, leaving 766 for the pilot.
    // The date after it is cut off entirely.
    EXPECT_EQ(tip, L"X1   " + std::wstring(766, L'p'));
}

TEST_F(LogHintServer, TipShowsLatin1AndUtf8Names) {
    TempFile latin1("HFPLTPILOT:J\xFCrgen\n");
    TempFile utf8("HFPLTPILOT:J\xC3\xBCrgen\n");
    EXPECT_EQ(tipOf(latin1.path), L"  J\u00FCrgen  File Error");
    // Latin-1 and UTF-8 spellings of the same name give the same wide tip.
    EXPECT_EQ(tipOf(utf8.path), L"  J\u00FCrgen  File Error");
}

TEST_F(LogHintServer, FileOpenForWritingIsRead) {
    TempFile file("HFPLTPILOT:Jo\n");
    // The writer grants read and write sharing. For Load to open the file while the writer is
    // still open, it must ask for write sharing itself.
    HANDLE writer =
        CreateFileW(file.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(tipOf(file.path), L"  Jo  File Error");
    CloseHandle(writer);
}

TEST_F(LogHintServer, DirectoryGivesFileError) {
    // A directory gives the unreadable-file tip.
    EXPECT_EQ(tipOf(widen(VK_TEST_DATA_DIR "/fixtures")), L"  File Error  File Error");
}

}  // namespace
