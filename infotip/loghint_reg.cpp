// DllRegisterServer and DllUnregisterServer: the registry entries under
// HKEY_CLASSES_ROOT that make the shell ask FileInfotipExt for the tips of ".igc" files.
#include <windows.h>
// The COM and shell headers need windows.h first.
#include <objbase.h>

#include <new>
#include <string>

#include "loghint_module.h"

namespace {

const wchar_t kClassName[] = L"LogHint.FileInfotipExt Class";
const wchar_t kExtension[] = L".igc";
// Where the shell looks for the info-tip handler of a file type (IQueryInfo's IID).
const wchar_t kInfoTipSubkey[] = L"\\shellex\\{00021500-0000-0000-C000-000000000046}";

HRESULT lastErrorResult() {
    DWORD error = GetLastError();
    return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

std::wstring classIdText() {
    wchar_t text[40];
    StringFromGUID2(kClsidFileInfotipExt, text, 40);
    return text;
}

// A path cut to the buffer would register a DLL that does not exist.
HRESULT modulePath(std::wstring& path) {
    wchar_t buffer[MAX_PATH];
    DWORD length = GetModuleFileNameW(g_module, buffer, MAX_PATH);
    if (length == 0) return lastErrorResult();
    if (length >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    path.assign(buffer, length);
    return S_OK;
}

LONG setString(const std::wstring& keyName, const wchar_t* valueName, const std::wstring& data) {
    HKEY key;
    LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, keyName.c_str(), 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                        static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return rc;
}

// The file type's name from the default value of HKCR\.igc ("IGCFile"), else the
// extension itself.
std::wstring typeKey() {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kExtension, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return kExtension;
    wchar_t value[260];  // 520 bytes
    DWORD size = sizeof value;
    DWORD type = REG_NONE;
    LONG rc = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return kExtension;
    // A stored string need not end with its terminator.
    std::wstring name(value, size / sizeof(wchar_t));
    name.resize(name.find(L'\0') == std::wstring::npos ? name.size() : name.find(L'\0'));
    return name.empty() ? kExtension : name;
}

// Deletes a key with all its subkeys; a key that is already missing counts as deleted.
bool deleteKeyTree(HKEY parent, const wchar_t* name) {
    if (RegDeleteKeyW(parent, name) == ERROR_SUCCESS) return true;
    HKEY key;
    LONG rc = RegOpenKeyExW(parent, name, 0, KEY_READ, &key);
    if (rc == ERROR_FILE_NOT_FOUND) {
        OutputDebugStringA("Key not found.\n");
        return true;
    }
    if (rc != ERROR_SUCCESS) {
        OutputDebugStringA("Error opening key.\n");
        return false;
    }
    bool ok = true;
    for (;;) {
        wchar_t subkey[256];  // the longest key name the registry allows, and the terminator
        DWORD length = 256;
        rc = RegEnumKeyExW(key, 0, subkey, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        // A subkey that stays would be found first again, and again.
        if (rc != ERROR_SUCCESS || !deleteKeyTree(key, subkey)) {
            ok = false;
            break;
        }
    }
    RegCloseKey(key);
    return ok && RegDeleteKeyW(parent, name) == ERROR_SUCCESS;
}

HRESULT registerServer() {
    std::wstring path;
    HRESULT hr = modulePath(path);
    if (FAILED(hr)) return hr;
    const std::wstring clsid = classIdText();
    const std::wstring classKey = L"CLSID\\" + clsid;
    const std::wstring serverKey = classKey + L"\\InprocServer32";
    LONG rc = setString(classKey, nullptr, kClassName);
    if (rc == ERROR_SUCCESS) rc = setString(serverKey, nullptr, path);
    if (rc == ERROR_SUCCESS) rc = setString(serverKey, L"ThreadingModel", L"Apartment");
    if (rc == ERROR_SUCCESS) rc = setString(typeKey() + kInfoTipSubkey, nullptr, clsid);
    return HRESULT_FROM_WIN32(rc);
}

HRESULT unregisterServer() {
    std::wstring path;
    HRESULT hr = modulePath(path);
    if (FAILED(hr)) return hr;
    bool ok = deleteKeyTree(HKEY_CLASSES_ROOT, (L"CLSID\\" + classIdText()).c_str());
    ok = deleteKeyTree(HKEY_CLASSES_ROOT, (typeKey() + kInfoTipSubkey).c_str()) && ok;
    return ok ? S_OK : static_cast<HRESULT>(-1);
}

}  // namespace

STDAPI DllRegisterServer() {
    try {
        return registerServer();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

STDAPI DllUnregisterServer() {
    try {
        return unregisterServer();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}
