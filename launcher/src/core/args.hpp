// The argument reader: every handler reads its named arguments from the call, in its fixed order,
// before it does anything else; the first that cannot be read ends the call with the frame's text.
#pragma once

#include "core/json.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

namespace tovrel {

// The bytes of a call that carried a raw payload instead of a JSON object of arguments.
struct BytesPayload {
    std::string bytes;
};

// What the page sent as a call's arguments: normally a JSON value (an object), or raw bytes.
using CallArgs = std::variant<Json, BytesPayload>;

// The four argument types; each names the C++ type it reads into.
struct Text {
    using type = std::string;
};
struct Integer {
    using type = std::int64_t;
};
struct OptionalText {
    using type = std::optional<std::string>;
};
struct TextList {
    using type = std::vector<std::string>;
};

class ArgReader {
  public:
    ArgReader(std::string_view command, const CallArgs& args) : command_(command), args_(args) {}

    // Each yields the value or the whole failure text
    // "invalid args `{key}` for command `{command}`: {reason}".
    [[nodiscard]] Result<std::string> text(std::string_view key) const;
    [[nodiscard]] Result<std::int64_t> integer(std::string_view key) const;
    [[nodiscard]] Result<std::optional<std::string>> optional_text(std::string_view key) const;
    [[nodiscard]] Result<std::vector<std::string>> text_list(std::string_view key) const;

    // Reads the given keys in order as the given types, stopping at the first failure:
    //   auto args = reader.read<Text, Text, Integer>("server", "token", "gameId");
    template <class... Kinds, class... Keys>
    [[nodiscard]] Result<std::tuple<typename Kinds::type...>> read(Keys... keys) const {
        static_assert(sizeof...(Kinds) == sizeof...(Keys));
        std::tuple<typename Kinds::type...> values;
        std::string failure;
        read_into<0, Kinds...>(values, failure, std::string_view(keys)...);
        if (!failure.empty()) {
            return fail(std::move(failure));
        }
        return values;
    }

    [[nodiscard]] std::string_view command() const { return command_; }

  private:
    template <std::size_t I, class Kind, class... Rest, class Tuple, class... Keys>
    void read_into(Tuple& values, std::string& failure, std::string_view key, Keys... keys) const {
        auto value = read_one(Kind{}, key);
        if (!value) {
            failure = std::move(value.error());
            return;
        }
        std::get<I>(values) = std::move(*value);
        if constexpr (sizeof...(Rest) > 0) {
            read_into<I + 1, Rest...>(values, failure, keys...);
        }
    }

    [[nodiscard]] Result<std::string> read_one(Text, std::string_view key) const {
        return text(key);
    }
    [[nodiscard]] Result<std::int64_t> read_one(Integer, std::string_view key) const {
        return integer(key);
    }
    [[nodiscard]] Result<std::optional<std::string>> read_one(OptionalText,
                                                              std::string_view key) const {
        return optional_text(key);
    }
    [[nodiscard]] Result<std::vector<std::string>> read_one(TextList, std::string_view key) const {
        return text_list(key);
    }

    // The value under `key`, or the failure text for a key that is absent (or a call without
    // an object of arguments).
    [[nodiscard]] Result<const Json*> lookup(std::string_view key, bool optional) const;
    [[nodiscard]] std::string invalid(std::string_view key, std::string_view reason) const;

    std::string_view command_;
    const CallArgs& args_;
};

} // namespace tovrel
