// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What an operation outside the device layer gives back when it can fail with
// a reason for the user: the value, or the reason (a Russian log line or a
// usage message, UTF-8). Where absence needs no reason, std::optional serves.
#include <optional>
#include <string>
#include <utility>

namespace korvel {

// The value of an operation that gives nothing back but may fail with a reason.
struct Done {};

template <typename T>
class Result {
public:
    static Result Ok(T value) {
        Result result;
        result.value_ = std::move(value);
        return result;
    }
    static Result Fail(std::string reason) {
        Result result;
        result.error_ = std::move(reason);
        return result;
    }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const { return *value_; }
    T& value() { return *value_; }
    // Empty when ok().
    const std::string& error() const { return error_; }

private:
    Result() = default;
    std::optional<T> value_;
    std::string error_;
};

}  // namespace korvel
