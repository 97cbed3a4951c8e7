// The token entry on the Secret Service through libsecret.
#include "platform/secret_store.hpp"

#include <libsecret/secret.h>

#include <memory>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace tovrel::platform {
namespace {

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// The Secret Service is already the user's own; naming the user in the entry keeps accounts
// apart even where one service answers for several of them.
std::string system_user() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_name != nullptr) {
        return found->pw_name;
    }
    return std::to_string(getuid());
}

// The schema lives only for one call: libsecret's synchronous calls do not keep it.
struct TokenSchema {
    explicit TokenSchema(std::string_view app_id) : name(std::string(app_id) + ".SignInToken") {
        schema.name = name.c_str();
        schema.flags = SECRET_SCHEMA_NONE;
        schema.attributes[0] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
        schema.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    }
    std::string name;
    SecretSchema schema{};
    std::string user = system_user();
};

std::string storage_failure(std::string_view what, const ErrorPtr& error) {
    std::string message(what);
    message += ": ";
    message += error ? error->message : "the Secret Service refused it";
    return message;
}

} // namespace

[[nodiscard]] Result<void> store_secret_token(std::string_view app_id, std::string_view token) {
    TokenSchema schema(app_id);
    // Stored with its length, so a token is kept whole whatever bytes it holds; the entry is
    // the same text/plain secret that the text-only calls write and read.
    SecretValuePtr secret(
        secret_value_new(token.data(), static_cast<gssize>(token.size()), "text/plain"));
    GError* raw_error = nullptr;
    gboolean stored = secret_password_store_binary_sync(
        &schema.schema, SECRET_COLLECTION_DEFAULT, "Tovrel sign-in token", secret.get(), nullptr,
        &raw_error, "user", schema.user.c_str(), nullptr);
    ErrorPtr error(raw_error);
    if (!stored || error) {
        return fail(storage_failure("could not keep the sign-in token", error));
    }
    return {};
}

[[nodiscard]] Result<void> remove_secret_token(std::string_view app_id) {
    TokenSchema schema(app_id);
    GError* raw_error = nullptr;
    // FALSE without an error means there was nothing to remove.
    secret_password_clear_sync(&schema.schema, nullptr, &raw_error, "user", schema.user.c_str(),
                               nullptr);
    ErrorPtr error(raw_error);
    if (error) {
        return fail(storage_failure("could not remove the kept sign-in token", error));
    }
    return {};
}

[[nodiscard]] Result<std::optional<std::string>> load_secret_token(std::string_view app_id) {
    TokenSchema schema(app_id);
    GError* raw_error = nullptr;
    SecretValuePtr secret(secret_password_lookup_binary_sync(&schema.schema, nullptr, &raw_error,
                                                             "user", schema.user.c_str(), nullptr));
    ErrorPtr error(raw_error);
    if (error) {
        return fail(storage_failure("could not read the kept sign-in token", error));
    }
    if (!secret) {
        return std::optional<std::string>{};
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(secret.get(), &length);
    return std::optional<std::string>(std::string(bytes, length));
}

} // namespace tovrel::platform
