// loghint_client FILE...: asks for the info tips of files the way the shell does, so
// that a test can check the registration: the handler's class is looked up under the
// file type of ".igc", created with CoCreateInstance, loaded with the file name and
// asked for its tip. Prints one line per file, the tip in UTF-8, preceded by a line
// "Load: 0x%08X" when Load fails. Exit status: 0, 1 when GetInfoTip fails, 2 when no
// handler is found or created.
#include <windows.h>
// The COM and shell headers need windows.h first.
#include <objbase.h>
#include <objidl.h>
#include <shlguid.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

namespace {

std::wstring defaultValue(const std::wstring& key) {
    wchar_t value[260];
    DWORD size = sizeof value - sizeof(wchar_t);
    DWORD type = REG_NONE;
    HKEY h;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS)
        return L"";
    LONG rc = RegQueryValueExW(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return L"";
    value[size / sizeof(wchar_t)] = L'\0';
    return value;
}

std::string utf8(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
    std::wstring type = defaultValue(L".igc");
    if (type.empty()) type = L".igc";
    std::wstring classText =
        defaultValue(type + L"\\shellex\\{00021500-0000-0000-C000-000000000046}");
    CLSID clsid;
    if (classText.empty() || FAILED(CLSIDFromString(classText.c_str(), &clsid))) {
        std::printf("no info-tip handler registered under %s\n", utf8(type.c_str()).c_str());
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        IPersistFile* file = nullptr;
        HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile,
                                      reinterpret_cast<void**>(&file));
        if (FAILED(hr)) {
            std::printf("CoCreateInstance: 0x%08lX\n", static_cast<unsigned long>(hr));
            return 2;
        }
        hr = file->Load(argv[i], STGM_READ);
        if (FAILED(hr)) std::printf("Load: 0x%08lX\n", static_cast<unsigned long>(hr));
        IQueryInfo* info = nullptr;
        PWSTR tip = nullptr;
        hr = file->QueryInterface(IID_IQueryInfo, reinterpret_cast<void**>(&info));
        if (SUCCEEDED(hr)) hr = info->GetInfoTip(QITIPF_DEFAULT, &tip);
        if (SUCCEEDED(hr) && tip) {
            std::printf("%s\n", utf8(tip).c_str());
        } else {
            std::printf("GetInfoTip: 0x%08lX\n", static_cast<unsigned long>(hr));
            status = 1;
        }
        CoTaskMemFree(tip);
        if (info) info->Release();
        file->Release();
    }
    CoUninitialize();
    return status;
}
