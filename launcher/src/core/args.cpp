// Reading a call's arguments by key and type, with the frame's failure texts.
#include "core/args.hpp"

#include "core/reasons.hpp"

#include <fmt/format.h>

namespace tovrel {

std::string ArgReader::invalid(std::string_view key, std::string_view reason) const {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, reason);
}

[[nodiscard]] Result<const Json*> ArgReader::lookup(std::string_view key, bool optional) const {
    if (std::holds_alternative<BytesPayload>(args_)) {
        return fail(invalid(
            key, fmt::format(
                     "command {} expected a value for key {} but the IPC call used a bytes payload",
                     command_, key)));
    }
    const Json& object = std::get<Json>(args_);
    if (object.is_object()) {
        auto found = object.find(key);
        if (found != object.end()) {
            return &*found;
        }
    }
    if (optional) {
        return nullptr;
    }
    return fail(invalid(key, fmt::format("command {} missing required key {}", command_, key)));
}

[[nodiscard]] Result<std::string> ArgReader::text(std::string_view key) const {
    auto value = lookup(key, false);
    if (!value) {
        return fail(std::move(value.error()));
    }
    auto text = read_string(**value);
    if (!text) {
        return fail(invalid(key, text.error()));
    }
    return text;
}

[[nodiscard]] Result<std::int64_t> ArgReader::integer(std::string_view key) const {
    auto value = lookup(key, false);
    if (!value) {
        return fail(std::move(value.error()));
    }
    auto number = read_i64(**value);
    if (!number) {
        return fail(invalid(key, number.error()));
    }
    return number;
}

[[nodiscard]] Result<std::optional<std::string>>
ArgReader::optional_text(std::string_view key) const {
    auto value = lookup(key, true);
    if (!value) {
        return fail(std::move(value.error()));
    }
    if (*value == nullptr || (*value)->is_null()) {
        return std::optional<std::string>{};
    }
    auto text = read_string(**value);
    if (!text) {
        return fail(invalid(key, text.error()));
    }
    return std::optional<std::string>(std::move(*text));
}

[[nodiscard]] Result<std::vector<std::string>> ArgReader::text_list(std::string_view key) const {
    auto value = lookup(key, false);
    if (!value) {
        return fail(std::move(value.error()));
    }
    const Json& list = **value;
    if (!list.is_array()) {
        return fail(invalid(key, type_reason(list, WANTED_SEQUENCE)));
    }
    std::vector<std::string> texts;
    texts.reserve(list.size());
    for (const Json& element : list) {
        auto text = read_string(element);
        if (!text) {
            return fail(invalid(key, text.error()));
        }
        texts.push_back(std::move(*text));
    }
    return texts;
}

} // namespace tovrel
