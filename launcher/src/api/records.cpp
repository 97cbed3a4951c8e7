// Reading answers into the records field by field, and writing records back in declaration order.
#include "api/records.hpp"

#include "core/reasons.hpp"
#include "net/server_connection.hpp"

#include <array>
#include <span>

namespace tovrel::api {
namespace {

// What a field takes when its key is absent from an object. `keyed_default` fields take their
// default in the object form only: in the positional form their element must be present.
enum class Absent { required, defaulted, keyed_default };

template <class Record> struct Field {
    std::string_view key;
    Absent absent;
    Result<void> (*read)(Record&, const Json&);
    void (*write)(const Record&, std::string&);
};

template <class Record> struct RecordShape {
    std::string_view wanted;      // "struct Game": the kind named in a type reason
    std::string_view length_what; // "struct Game with 6 elements": the positional form's length
    std::span<const Field<Record>> fields;
};

[[nodiscard]] Result<void> read_value(const Json& value, std::int64_t& out) {
    auto number = read_i64(value);
    if (!number) {
        return fail(std::move(number.error()));
    }
    out = *number;
    return {};
}

[[nodiscard]] Result<void> read_value(const Json& value, std::string& out) {
    auto text = read_string(value);
    if (!text) {
        return fail(std::move(text.error()));
    }
    out = std::move(*text);
    return {};
}

template <class Record>
[[nodiscard]] Result<std::vector<Record>> read_list(const Json& value,
                                                    Result<Record> (*read_one)(const Json&)) {
    if (!value.is_array()) {
        return fail(type_reason(value, WANTED_SEQUENCE));
    }
    std::vector<Record> records;
    records.reserve(value.size());
    for (const Json& element : value) {
        auto record = read_one(element);
        if (!record) {
            return fail(std::move(record.error()));
        }
        records.push_back(std::move(*record));
    }
    return records;
}

[[nodiscard]] Result<void> read_value(const Json& value, std::vector<Build>& out) {
    auto builds = read_list<Build>(value, &read_build);
    if (!builds) {
        return fail(std::move(builds.error()));
    }
    out = std::move(*builds);
    return {};
}

[[nodiscard]] Result<void> read_value(const Json& value, std::optional<Build>& out) {
    if (value.is_null()) {
        out.reset();
        return {};
    }
    auto build = read_build(value);
    if (!build) {
        return fail(std::move(build.error()));
    }
    out = std::move(*build);
    return {};
}

void write_value(std::string& out, std::int64_t value) {
    out += std::to_string(value);
}
void write_value(std::string& out, const std::string& value) {
    out += write_json(Json(value));
}
void write_value(std::string& out, const std::vector<Build>& value) {
    out += write_records(value);
}
void write_value(std::string& out, const std::optional<Build>& value) {
    out += value ? write_record(*value) : std::string("null");
}

template <auto Member> struct MemberOf;
template <class Record, class Type, Type Record::*Member> struct MemberOf<Member> {
    using record = Record;
};

template <auto Member>
constexpr Field<typename MemberOf<Member>::record> field(std::string_view key, Absent absent) {
    using Record = typename MemberOf<Member>::record;
    return {key, absent,
            [](Record& record, const Json& value) { return read_value(value, record.*Member); },
            [](const Record& record, std::string& out) { write_value(out, record.*Member); }};
}

constexpr std::array BUILD_FIELDS = {
    field<&Build::id>("id", Absent::required),
    field<&Build::version>("version", Absent::required),
    field<&Build::platform>("platform", Absent::required),
    field<&Build::channel>("channel", Absent::required),
    field<&Build::status>("status", Absent::required),
    field<&Build::size>("size", Absent::required),
    field<&Build::sha256>("sha256", Absent::required),
    field<&Build::notes>("notes", Absent::defaulted),
    field<&Build::uploaded_at>("uploaded_at", Absent::defaulted),
    field<&Build::launch>("launch", Absent::defaulted),
};
constexpr RecordShape<Build> BUILD_SHAPE{"struct Build", "struct Build with 10 elements",
                                         BUILD_FIELDS};

constexpr std::array GAME_FIELDS = {
    field<&Game::id>("id", Absent::required),
    field<&Game::name>("name", Absent::required),
    field<&Game::description>("description", Absent::defaulted),
    field<&Game::price_ore>("price_ore", Absent::defaulted),
    field<&Game::cover_url>("cover_url", Absent::defaulted),
    field<&Game::builds>("builds", Absent::required),
};
constexpr RecordShape<Game> GAME_SHAPE{"struct Game", "struct Game with 6 elements", GAME_FIELDS};

constexpr std::array LIBRARY_GAME_FIELDS = {
    field<&LibraryGame::id>("id", Absent::required),
    field<&LibraryGame::name>("name", Absent::required),
    field<&LibraryGame::description>("description", Absent::defaulted),
    field<&LibraryGame::price_ore>("price_ore", Absent::defaulted),
    field<&LibraryGame::cover_url>("cover_url", Absent::defaulted),
    field<&LibraryGame::how>("how", Absent::required),
    field<&LibraryGame::added_at>("added_at", Absent::required),
    field<&LibraryGame::build>("build", Absent::keyed_default),
};
constexpr RecordShape<LibraryGame> LIBRARY_GAME_SHAPE{
    "struct LibraryGame", "struct LibraryGame with 8 elements", LIBRARY_GAME_FIELDS};

constexpr std::array PROFILE_FIELDS = {
    field<&Profile::username>("username", Absent::required),
    field<&Profile::role>("role", Absent::required),
    field<&Profile::display_name>("display_name", Absent::required),
    field<&Profile::avatar>("avatar", Absent::required),
    field<&Profile::created_at>("created_at", Absent::defaulted),
    field<&Profile::play_seconds>("play_seconds", Absent::defaulted),
};
constexpr RecordShape<Profile> PROFILE_SHAPE{"struct Profile", "struct Profile with 6 elements",
                                             PROFILE_FIELDS};

constexpr std::array USER_ACCOUNT_FIELDS = {
    field<&UserAccount::id>("id", Absent::required),
    field<&UserAccount::username>("username", Absent::required),
    field<&UserAccount::role>("role", Absent::required),
    field<&UserAccount::display_name>("display_name", Absent::required),
    field<&UserAccount::avatar>("avatar", Absent::required),
    field<&UserAccount::created_at>("created_at", Absent::required),
};
constexpr RecordShape<UserAccount> USER_ACCOUNT_SHAPE{
    "struct UserAccount", "struct UserAccount with 6 elements", USER_ACCOUNT_FIELDS};

// An object's members come in ascending key order; unknown ones are skipped whatever they hold.
// Absent required fields are looked for only once every present member has fitted.
template <class Record>
[[nodiscard]] Result<Record> read_object(const Json& object, const RecordShape<Record>& shape) {
    Record record{};
    std::vector<bool> present(shape.fields.size(), false);
    for (const auto& [key, value] : object.items()) {
        for (std::size_t i = 0; i < shape.fields.size(); ++i) {
            if (shape.fields[i].key == key) {
                if (auto read = shape.fields[i].read(record, value); !read) {
                    return fail(std::move(read.error()));
                }
                present[i] = true;
                break;
            }
        }
    }
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        if (!present[i] && shape.fields[i].absent == Absent::required) {
            return fail(missing_field_reason(shape.fields[i].key));
        }
    }
    return record;
}

template <class Record>
[[nodiscard]] Result<Record> read_positional(const Json& array, const RecordShape<Record>& shape) {
    Record record{};
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        if (i < array.size()) {
            if (auto read = shape.fields[i].read(record, array[i]); !read) {
                return fail(std::move(read.error()));
            }
        } else if (shape.fields[i].absent != Absent::defaulted) {
            return fail(length_reason(i, shape.length_what));
        }
    }
    if (array.size() > shape.fields.size()) {
        return fail(length_reason(array.size(), "fewer elements in array"));
    }
    return record;
}

template <class Record>
[[nodiscard]] Result<Record> read_record(const Json& value, const RecordShape<Record>& shape) {
    if (value.is_object()) {
        return read_object(value, shape);
    }
    if (value.is_array()) {
        return read_positional(value, shape);
    }
    return fail(type_reason(value, shape.wanted));
}

template <class Record>
std::string write_fields(const Record& record, const RecordShape<Record>& shape) {
    std::string text = "{";
    for (const Field<Record>& field : shape.fields) {
        if (text.size() > 1) {
            text += ',';
        }
        text += '"';
        text += field.key;
        text += "\":";
        field.write(record, text);
    }
    text += '}';
    return text;
}

[[nodiscard]] Result<Game> read_game(const Json& value) {
    return read_record(value, GAME_SHAPE);
}
[[nodiscard]] Result<LibraryGame> read_library_game(const Json& value) {
    return read_record(value, LIBRARY_GAME_SHAPE);
}
[[nodiscard]] Result<UserAccount> read_user_account(const Json& value) {
    return read_record(value, USER_ACCOUNT_SHAPE);
}

} // namespace

[[nodiscard]] Result<Build> read_build(const Json& value) {
    return read_record(value, BUILD_SHAPE);
}

[[nodiscard]] Result<std::vector<Game>> read_games(const Json& value) {
    return read_list<Game>(value, &read_game);
}

[[nodiscard]] Result<std::vector<LibraryGame>> read_library_games(const Json& value) {
    return read_list<LibraryGame>(value, &read_library_game);
}

[[nodiscard]] Result<Profile> read_profile(const Json& value) {
    return read_record(value, PROFILE_SHAPE);
}

[[nodiscard]] Result<std::vector<UserAccount>> read_user_accounts(const Json& value) {
    return read_list<UserAccount>(value, &read_user_account);
}

std::string write_record(const Build& build) {
    return write_fields(build, BUILD_SHAPE);
}
std::string write_record(const Game& game) {
    return write_fields(game, GAME_SHAPE);
}
std::string write_record(const LibraryGame& game) {
    return write_fields(game, LIBRARY_GAME_SHAPE);
}
std::string write_record(const Profile& profile) {
    return write_fields(profile, PROFILE_SHAPE);
}
std::string write_record(const UserAccount& account) {
    return write_fields(account, USER_ACCOUNT_SHAPE);
}

std::string decode_message(std::string_view reason) {
    std::string message(net::NOT_UNDERSTOOD);
    message += ": ";
    message += reason;
    return message;
}

} // namespace tovrel::api
