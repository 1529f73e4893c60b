/*
 * Keeps named JSON key-value documents in memory on the main thread and saves them through worker
 * tasks. load reads each file once per normalised name and hands out a numeric id; the other
 * commands find the Document by that id, edit its data and call changed, which bumps a generation
 * counter and, with auto-save, re-arms a debounce timer. Each save snapshots the text on the main
 * thread and passes it, with its generation, to the document's shared Writer, which drops stale
 * generations. reload and on_exit follow the same generation rules, and alive_ lets posted
 * callbacks notice a destroyed plugin.
 */
#include "shell/plugins/store_plugin.h"

#include "shell/core/app.h"
#include "shell/plugins/plugin_args.h"
#include "shell/plugins/store_file.h"

#include <algorithm>

namespace shell {

// Runs on a worker, or on the main thread at exit, under the writer's mutex, which also serialises
// it with a reload's read. A snapshot older than the last one written, or than a reload's floor,
// is dropped with success: once generation 6 is written, a save of generation 5 finishing later is
// skipped. An equal generation is written again.
Result<void> StorePlugin::Writer::write(std::uint64_t generation, const std::string& text) {
    std::lock_guard lock(mutex);
    if (generation < floor || generation < written)
        return {}; // a newer state is on disk already
    auto result = write_file_atomically(path, text);
    if (result) {
        written = generation;
        // saved only rises, to the highest generation written; the compare-exchange loop keeps it
        // that way against the main thread's update in reload.
        std::uint64_t previous = saved.load();
        while (previous < generation && !saved.compare_exchange_weak(previous, generation)) {
        }
    }
    return result;
}

// alive_ holds a pointer back to this plugin; posted callbacks keep only weak copies of it and
// check it before touching the plugin.
StorePlugin::StorePlugin(unsigned save_delay_ms)
    : CommandTablePlugin("store"), save_delay_ms_(save_delay_ms),
      alive_(std::make_shared<StorePlugin*>(this)) {
    add("load", [this](Invocation& invocation) { load(invocation); });
    add("get_store", [this](Invocation& invocation) {
        auto path = args::string(invocation, "path");
        if (!path)
            return invocation.responder.reject(path.error());
        auto name = normalize_store_name(*path);
        // An invalid name answers null, the same as a name that is not loaded, rather than an
        // error.
        auto found = name ? by_name_.find(*name) : by_name_.end();
        invocation.responder.resolve(found == by_name_.end() ? Json(nullptr) : Json(found->second));
    });
    add("get", [this](Invocation& invocation) {
        Document* doc = document(invocation);
        if (!doc)
            return;
        auto key = args::string(invocation, "key");
        if (!key)
            return invocation.responder.reject(key.error());
        auto found = doc->data.find(*key);
        // Answers a [value, found] pair so that a stored null can be told apart from a missing
        // key.
        if (found == doc->data.end())
            invocation.responder.resolve(Json::array({nullptr, false}));
        else
            invocation.responder.resolve(Json::array({*found, true}));
    });
    add("set", [this](Invocation& invocation) {
        Document* doc = document(invocation);
        if (!doc)
            return;
        auto key = args::string(invocation, "key");
        if (!key)
            return invocation.responder.reject(key.error());
        // args::string has already succeeded for this invocation, so object cannot fail here and
        // value() holds a pointer to the argument object.
        auto payload = args::object(invocation);
        auto value = payload.value()->find("value");
        // A call without `value` stores null under the key.
        doc->data[*key] = value == payload.value()->end() ? Json(nullptr) : *value;
        changed(*doc);
        invocation.responder.resolve(nullptr);
    });
    add("has", [this](Invocation& invocation) {
        Document* doc = document(invocation);
        if (!doc)
            return;
        auto key = args::string(invocation, "key");
        if (!key)
            return invocation.responder.reject(key.error());
        invocation.responder.resolve(doc->data.contains(*key));
    });
    add("delete", [this](Invocation& invocation) {
        Document* doc = document(invocation);
        if (!doc)
            return;
        auto key = args::string(invocation, "key");
        if (!key)
            return invocation.responder.reject(key.error());
        const bool existed = doc->data.erase(*key) > 0;
        // Deleting an absent key resolves false and schedules no save.
        if (existed)
            changed(*doc);
        invocation.responder.resolve(existed);
    });
    // There are no default values, so reset and clear both empty the document.
    for (const char* command : {"clear", "reset"}) {
        add(command, [this](Invocation& invocation) {
            Document* doc = document(invocation);
            if (!doc)
                return;
            if (!doc->data.empty()) {
                doc->data = Json::object();
                changed(*doc);
            }
            invocation.responder.resolve(nullptr);
        });
    }
    add("keys", [this](Invocation& invocation) {
        if (Document* doc = document(invocation)) {
            Json keys = Json::array();
            for (const auto& item : doc->data.items())
                keys.push_back(item.key());
            invocation.responder.resolve(keys);
        }
    });
    add("values", [this](Invocation& invocation) {
        if (Document* doc = document(invocation)) {
            Json values = Json::array();
            for (const auto& item : doc->data.items())
                values.push_back(item.value());
            invocation.responder.resolve(values);
        }
    });
    add("entries", [this](Invocation& invocation) {
        if (Document* doc = document(invocation)) {
            Json entries = Json::array();
            for (const auto& item : doc->data.items())
                entries.push_back(Json::array({item.key(), item.value()}));
            invocation.responder.resolve(entries);
        }
    });
    add("length", [this](Invocation& invocation) {
        if (Document* doc = document(invocation))
            invocation.responder.resolve(doc->data.size());
    });
    add("reload", [this](Invocation& invocation) {
        if (Document* doc = document(invocation))
            reload(*doc, invocation.responder);
    });
    add("save", [this](Invocation& invocation) {
        if (Document* doc = document(invocation))
            save_now(*doc, invocation.responder);
    });
}

// Clearing the shared pointer makes posted callbacks that still hold a weak copy give up; the
// timers are removed because their callbacks point at Documents that are freed with documents_.
StorePlugin::~StorePlugin() {
    *alive_ = nullptr;
    for (auto& [rid, doc] : documents_)
        if (doc->timer)
            g_source_remove(doc->timer);
}

Result<void> StorePlugin::setup(AppHandle& app, const Json&) {
    app_ = &app;
    return {};
}

void StorePlugin::load(Invocation& invocation) {
    // When setup has not run yet, the calling app is taken so that data_dir and tasks are
    // available.
    if (!app_)
        app_ = invocation.app;
    auto path = args::string(invocation, "path");
    if (!path)
        return invocation.responder.reject(path.error());
    auto options = args::optional(invocation, "options");
    if (!options)
        return invocation.responder.reject(options.error());
    bool auto_save = true;
    if (const Json* given = options.value()) {
        if (!given->is_object())
            return invocation.responder.reject(
                args::invalid(invocation, "options",
                              "invalid type: " + describe_unexpected(*given) + ", expected a map")
                    .message);
        if (auto flag = given->find("autoSave"); flag != given->end() && !flag->is_null()) {
            // A number is a delay in milliseconds, which still means saving automatically.
            if (flag->is_boolean())
                auto_save = flag->get<bool>();
            else if (!flag->is_number())
                return invocation.responder.reject(
                    args::invalid(invocation, "options",
                                  "invalid type for `autoSave`: " + describe_unexpected(*flag) +
                                      ", expected a boolean")
                        .message);
        }
    }
    auto name = normalize_store_name(*path);
    if (!name)
        return invocation.responder.reject(name.error());

    // A name already loaded answers its existing id at once; a later load can switch auto-saving
    // on but never off, so loads with false and then true give an auto-saving document.
    if (auto found = by_name_.find(*name); found != by_name_.end()) {
        Document& doc = *documents_.at(found->second);
        doc.auto_save = doc.auto_save || auto_save;
        return invocation.responder.resolve(doc.rid);
    }
    // A load of the same name still reading joins its waiters, so one file read serves all of them
    // and they all receive the same id.
    if (auto waiting = pending_.find(*name); waiting != pending_.end()) {
        waiting->second.waiters.push_back(invocation.responder);
        waiting->second.auto_save = waiting->second.auto_save || auto_save;
        return;
    }
    PendingLoad& pending = pending_[*name];
    pending.waiters.push_back(invocation.responder);
    pending.auto_save = auto_save;

    const std::filesystem::path file = app_->data_dir() / *name;
    std::weak_ptr<StorePlugin*> alive = alive_;
    AppHandle* app = app_;
    // The file is read on a worker; the result returns to the main thread, the only place where
    // pending_, by_name_ and documents_ are touched.
    app_->tasks().spawn([app, alive, file, key = *name] {
        auto contents = read_store_file(file);
        app->post_to_main([alive, file, key, contents = std::move(contents)]() mutable {
            auto owner = alive.lock();
            // Nothing is done with the result when the plugin has been destroyed meanwhile.
            if (!owner || !*owner)
                return;
            StorePlugin& self = **owner;
            auto waiting = self.pending_.find(key);
            if (waiting == self.pending_.end())
                return;
            PendingLoad pending = std::move(waiting->second);
            self.pending_.erase(waiting);
            // A failed read answers every waiter with the same error and registers nothing, so a
            // later load of that name reads the file again.
            if (!contents) {
                for (const auto& waiter : pending.waiters)
                    waiter.reject(contents.error());
                return;
            }
            auto doc = std::make_unique<Document>();
            doc->plugin = &self;
            // Ids come from a counter that is only incremented, so within the plugin's life an id
            // is never handed out twice.
            doc->rid = self.next_rid_++;
            doc->name = key;
            doc->data = std::move(contents->data);
            doc->auto_save = pending.auto_save;
            doc->writer = std::make_shared<Writer>();
            doc->writer->path = file;
            const std::uint64_t rid = doc->rid;
            self.by_name_[key] = rid;
            self.documents_[rid] = std::move(doc);
            for (const auto& waiter : pending.waiters)
                waiter.resolve(rid);
        });
    });
}

// The shared lookup for every document command: on a missing or unknown rid it answers the page
// itself and returns null, so callers simply return.
StorePlugin::Document* StorePlugin::document(Invocation& invocation) {
    auto rid = args::unsigned_integer(invocation, "rid");
    if (!rid) {
        invocation.responder.reject(rid.error());
        return nullptr;
    }
    auto found = documents_.find(*rid);
    if (found == documents_.end()) {
        invocation.responder.reject("resource id " + std::to_string(*rid) + " is invalid");
        return nullptr;
    }
    return found->second.get();
}

void StorePlugin::changed(Document& doc) {
    // Every change bumps the generation even without auto-save, so on_exit can compare it with
    // saved to tell whether the document still needs writing.
    ++doc.generation;
    if (doc.auto_save)
        schedule_save(doc);
}

void StorePlugin::schedule_save(Document& doc) {
    // Restarting the timer debounces the saves: a burst of changes within save_delay_ms gives one
    // save, taken after the last change.
    if (doc.timer)
        g_source_remove(doc.timer);
    doc.timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, save_delay_ms_,
        [](gpointer data) -> gboolean {
            auto* doc = static_cast<Document*>(data);
            doc->timer = 0;
            doc->plugin->save_now(*doc, Responder());
            return G_SOURCE_REMOVE;
        },
        &doc, nullptr);
}

void StorePlugin::save_now(Document& doc, Responder responder) {
    if (doc.timer) {
        g_source_remove(doc.timer);
        doc.timer = 0;
    }
    // The snapshot is taken here, on the main thread; the worker only writes it.
    std::string text = store_text(doc.data);
    std::shared_ptr<Writer> writer = doc.writer;
    // The generation travels with the snapshot so that the writer can drop it if something newer
    // has reached the file first.
    const std::uint64_t generation = doc.generation;
    app_->tasks().spawn([writer, generation, text = std::move(text), responder] {
        auto result = writer->write(generation, text);
        // An auto-save has nobody to tell; the document stays unsaved and the next change or the exit
        // retries.
        if (result)
            responder.resolve(nullptr);
        else
            responder.reject(result.error());
    });
}

void StorePlugin::reload(Document& doc, Responder responder) {
    if (doc.timer) {
        g_source_remove(doc.timer);
        doc.timer = 0;
    }
    // The reloaded contents count as a change that is on disk already; older snapshots still queued are
    // stale.
    const std::uint64_t generation = ++doc.generation;
    std::shared_ptr<Writer> writer = doc.writer;
    std::weak_ptr<StorePlugin*> alive = alive_;
    const std::uint64_t rid = doc.rid;
    AppHandle* app = app_;
    app_->tasks().spawn([app, alive, writer, generation, rid, responder] {
        Result<StoreFileContents> contents = Error{""};
        {
            // Holding the writer's mutex keeps any save from writing between reading the file and
            // raising floor, so no older snapshot lands afterwards: with generation 4 for the
            // reload, a queued save of 3 is skipped.
            std::lock_guard lock(writer->mutex);
            contents = read_store_file(writer->path);
            if (contents) {
                writer->floor = std::max(writer->floor, generation);
                writer->written = std::max(writer->written, generation);
            }
        }
        if (!contents)
            return responder.reject(contents.error());
        app->post_to_main(
            [alive, writer, generation, rid, responder, data = std::move(contents->data)]() mutable {
                auto owner = alive.lock();
                if (!owner || !*owner)
                    return responder.reject("the store is closed");
                auto found = (*owner)->documents_.find(rid);
                if (found == (*owner)->documents_.end())
                    return responder.reject("resource id " + std::to_string(rid) + " is invalid");
                Document& doc = *found->second;
                // Changes made while the file was read are dropped with the rest: a reload discards unsaved
                // changes.
                doc.data = std::move(data);
                // If changes were made during the read, doc.generation is already higher and is
                // kept; saved is raised to it so that on_exit does not write back what the file
                // already holds.
                doc.generation = std::max(doc.generation, generation);
                std::uint64_t previous = writer->saved.load();
                while (previous < doc.generation &&
                       !writer->saved.compare_exchange_weak(previous, doc.generation)) {
                }
                responder.resolve(nullptr);
            });
    });
}

// Runs the final saves synchronously on the calling thread; write takes the writer's mutex, so it
// waits for a save already running on a worker. Documents whose saved generation has caught up are
// skipped.
void StorePlugin::on_exit() {
    for (auto& [rid, doc] : documents_) {
        if (doc->timer) {
            g_source_remove(doc->timer);
            doc->timer = 0;
        }
        if (doc->generation > doc->writer->saved.load())
            (void)doc->writer->write(doc->generation, store_text(doc->data));
    }
}

} // namespace shell
