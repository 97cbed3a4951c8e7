// FRIENDS_LOGIN: the server address and token the background friends refresh acts with.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace tovrel::api {

struct FriendsLogin {
    std::string server;
    std::string token;
};

// A mutex-guarded optional pair, locked only for one store, clear or copy.
class FriendsLoginSlot {
  public:
    void store(FriendsLogin login) {
        std::lock_guard lock(mutex_);
        login_ = std::move(login);
    }
    void clear() {
        std::lock_guard lock(mutex_);
        login_.reset();
    }
    [[nodiscard]] std::optional<FriendsLogin> copy() const {
        std::lock_guard lock(mutex_);
        return login_;
    }
    // Whether the slot still holds exactly this pair (same bytes, same lengths): how a refresh
    // tells that nobody signed out or in as someone else while its request ran.
    [[nodiscard]] bool holds(const FriendsLogin& login) const {
        std::lock_guard lock(mutex_);
        return login_ && login_->server == login.server && login_->token == login.token;
    }

  private:
    mutable std::mutex mutex_;
    std::optional<FriendsLogin> login_;
};

inline FriendsLoginSlot FRIENDS_LOGIN; // NOLINT: process-wide by design

} // namespace tovrel::api
