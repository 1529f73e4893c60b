// A value or the one error text the user will see. Expected failures travel as values; exceptions are
// reserved for programming errors.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace shell {

// Carries the text of a failure; Result takes it by value and keeps only the message.
struct Error {
    std::string message;
};

inline Error make_error(std::string message) {
    return Error{std::move(message)};
}

template <class T> class [[nodiscard]] Result {
  public:
    // Constructing by variant index keeps the two alternatives apart even when T is std::string,
    // as in Result<std::string>, where choosing the alternative by type would be ambiguous.
    Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : data_(std::in_place_index<1>, std::move(error.message)) {}

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Call only after ok(). The assert catches misuse in debug builds; without asserts, std::get
    // throws std::bad_variant_access instead.
    T& value() & {
        assert(ok());
        return std::get<0>(data_);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(data_);
    }
    // The rvalue form lets a caller move the value out, as in std::move(result).value().
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(data_));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const std::string& error() const {
        assert(!ok());
        return std::get<1>(data_);
    }

  private:
    std::variant<T, std::string> data_;
};

template <> class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    // Failure is recorded in failed_, separately from the message text.
    Result(Error error) : error_(std::move(error.message)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const {
        assert(failed_);
        return error_;
    }

  private:
    std::string error_;
    bool failed_ = false;
};

} // namespace shell
