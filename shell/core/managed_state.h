// Values managed by the shell, one per type, handed to every command that asks for that type.
#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace shell {

class ManagedState {
  public:
    // Registers `value` for T; a second registration of the same type is refused (returns false).
    // Main thread, before the application runs.
    template <class T> bool manage(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        return values_.emplace(std::type_index(typeid(T)), std::move(value)).second;
    }

    // The registered value of T, or null. Any thread.
    template <class T> std::shared_ptr<T> get() const {
        std::lock_guard lock(mutex_);
        auto found = values_.find(std::type_index(typeid(T)));
        if (found == values_.end())
            return nullptr;
        return std::static_pointer_cast<T>(found->second);
    }

  private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

} // namespace shell
