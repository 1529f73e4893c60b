// A private D-Bus session bus for tests of plugins that talk to desktop services, and child processes owned
// by the test (stopped by their process id). The bus address is put into DBUS_SESSION_BUS_ADDRESS, so it must
// be started before anything in the process first connects to the session bus.
#pragma once

#include "plugin_harness.h"

#include <chrono>
#include <filesystem>
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qh_test {

// A started child process; stopped and reaped when the owner goes away.
class ChildProcess {
  public:
    ChildProcess() = default;
    // Starts `argv` with the current environment; with `stdin_text` its standard input is a pipe that
    // receives the text and is then closed.
    explicit ChildProcess(const std::vector<std::string>& argv, const std::string* stdin_text = nullptr) {
        std::vector<char*> args;
        for (const auto& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int pipe_fds[2] = {-1, -1};
        if (stdin_text) {
            if (::pipe(pipe_fds) != 0)
                throw std::runtime_error("pipe failed");
            posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
            posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
        }
        int error = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (stdin_text) {
            ::close(pipe_fds[0]);
            if (error == 0)
                (void)!::write(pipe_fds[1], stdin_text->data(), stdin_text->size());
            ::close(pipe_fds[1]);
        }
        if (error != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start " + argv[0]);
        }
    }
    ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
    ChildProcess& operator=(ChildProcess&& other) noexcept {
        stop();
        pid_ = other.pid_;
        other.pid_ = -1;
        return *this;
    }
    ~ChildProcess() { stop(); }
    void stop() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

// dbus-daemon with a session configuration, listening on a socket in a temporary folder.
class SessionBus {
  public:
    SessionBus() {
        const std::filesystem::path socket = dir_.path() / "bus";
        address_ = "unix:path=" + socket.string();
        daemon_ =
            ChildProcess({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address_});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(socket)) {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("dbus-daemon did not start");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
    const std::string& address() const { return address_; }
    const std::filesystem::path& dir() const { return dir_.path(); }

    // Whether `name` has an owner on this bus.
    bool has_owner(const std::string& name) const {
        GError* error = nullptr;
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!connection) {
            g_clear_error(&error);
            return false;
        }
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
            5000, nullptr, &error);
        bool owned = false;
        if (reply) {
            g_variant_get(reply, "(b)", &owned);
            g_variant_unref(reply);
        }
        g_clear_error(&error);
        g_object_unref(connection);
        return owned;
    }

  private:
    TempDir dir_;
    std::string address_;
    ChildProcess daemon_;
};

} // namespace qh_test
