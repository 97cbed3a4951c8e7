// The sign-in token as one generic credential of the user in the Windows Credential Manager.
#include "platform/secret_store.hpp"

#include "platform/windows/wide_text.hpp"

#include <wincred.h>

#include <memory>

namespace tovrel::platform {
namespace {

// The credential is the user's own (Credential Manager keeps one set per user); its target
// names the launcher, so no other program's entry is touched.
std::wstring target_name(std::string_view app_id) {
    return windows::to_wide(std::string(app_id) + ".SignInToken");
}

std::string storage_failure(std::string_view what, DWORD error) {
    std::string message(what);
    message += ": ";
    message += windows::error_text(error);
    return message;
}

struct CredentialFree {
    void operator()(CREDENTIALW* credential) const { CredFree(credential); }
};

} // namespace

Result<void> store_secret_token(std::string_view app_id, std::string_view token) {
    if (token.size() > CRED_MAX_CREDENTIAL_BLOB_SIZE) {
        return fail(storage_failure("could not keep the sign-in token", ERROR_INVALID_PARAMETER));
    }
    std::wstring target = target_name(app_id);
    std::wstring comment = L"Tovrel sign-in token";
    std::string blob(token);
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.Comment = comment.data();
    credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    if (CredWriteW(&credential, 0) == FALSE) {
        return fail(storage_failure("could not keep the sign-in token", GetLastError()));
    }
    return {};
}

Result<void> remove_secret_token(std::string_view app_id) {
    std::wstring target = target_name(app_id);
    if (CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0) == FALSE) {
        DWORD error = GetLastError();
        if (error == ERROR_NOT_FOUND) {
            return {};
        }
        return fail(storage_failure("could not remove the kept sign-in token", error));
    }
    return {};
}

Result<std::optional<std::string>> load_secret_token(std::string_view app_id) {
    std::wstring target = target_name(app_id);
    CREDENTIALW* raw = nullptr;
    if (CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &raw) == FALSE) {
        DWORD error = GetLastError();
        if (error == ERROR_NOT_FOUND) {
            return std::optional<std::string>();
        }
        return fail(storage_failure("could not read the kept sign-in token", error));
    }
    std::unique_ptr<CREDENTIALW, CredentialFree> credential(raw);
    std::string token(reinterpret_cast<const char*>(credential->CredentialBlob),
                      credential->CredentialBlobSize);
    SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    return std::optional<std::string>(std::move(token));
}

} // namespace tovrel::platform
