// The key-value store plugin: JSON documents named by the page, kept in the app's data folder. Each file name
// is one shared document for the whole run, addressed by a resource id; changes are saved shortly after they
// happen (auto-save) and every document with unsaved changes is saved when the program ends.
//
// Commands (all take `rid` but load and get_store):
//   load {path, options?: {autoSave?: bool}} -> rid     get_store {path} -> rid | null
//   get {key} -> [value, exists]   set {key, value}   has {key} -> bool   delete {key} -> bool
//   clear   reset   keys -> [..]   values -> [..]   entries -> [[key, value], ..]   length -> n
//   reload (reads the file again)   save (writes the file now)
// Documents live on the main thread; file reads and writes run on the task runtime.
#pragma once

#include "shell/core/json.h"
#include "shell/plugins/command_table_plugin.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <glib.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace shell {

class StorePlugin final : public CommandTablePlugin {
  public:
    // `save_delay` is how long auto-save waits after a change (a later change restarts the wait).
    explicit StorePlugin(unsigned save_delay_ms = 100);
    ~StorePlugin() override;

    Result<void> setup(AppHandle& app, const Json& settings) override;
    // Saves every document with unsaved changes, waiting for the writes. Main thread.
    void on_exit() override;

  private:
    // The file of one document; serialises its writes and remembers which change is on disk. Any thread.
    struct Writer {
        std::filesystem::path path;
        std::mutex mutex;
        std::uint64_t written = 0; // newest change written (guarded by mutex)
        std::uint64_t floor = 0;   // changes older than this are stale after a reload (guarded by mutex)
        std::atomic<std::uint64_t> saved{0};
        Result<void> write(std::uint64_t generation, const std::string& text);
    };

    struct Document {
        StorePlugin* plugin = nullptr;
        std::uint64_t rid = 0;
        std::string name;
        Json data = Json::object();
        bool auto_save = false;
        std::uint64_t generation = 0; // counts changes; the document is saved when generation == saved
        std::shared_ptr<Writer> writer;
        guint timer = 0;
    };

    struct PendingLoad {
        std::vector<Responder> waiters;
        bool auto_save = false;
    };

    void load(Invocation& invocation);
    Document* document(Invocation& invocation);
    void changed(Document& document);
    void schedule_save(Document& document);
    void save_now(Document& document, Responder responder);
    void reload(Document& document, Responder responder);

    unsigned save_delay_ms_;
    AppHandle* app_ = nullptr;
    std::uint64_t next_rid_ = 1;
    std::map<std::uint64_t, std::unique_ptr<Document>> documents_;
    std::map<std::string, std::uint64_t, std::less<>> by_name_;
    std::map<std::string, PendingLoad, std::less<>> pending_;
    // Lets answers posted from workers find out whether the plugin still exists.
    std::shared_ptr<StorePlugin*> alive_;
};

} // namespace shell
