/*
 * Implements the dialog plugin's open command, which shows a native file chooser and answers with
 * the chosen path or paths. parse_open_options validates the caller's options map into an
 * OpenDialogOptions, and extension_glob turns each filter extension into a case-insensitive glob.
 * open_dialog configures the chooser from these. The chooser state lives in a heap OpenChooser
 * handed to on_response, which answers the responder and then frees the state, releasing the
 * dialog with it.
 */
#include "shell/plugins/dialog_plugin.h"

#include "shell/core/app.h"
#include "shell/gtk/gtk_window.h"
#include "shell/plugins/plugin_args.h"

#include <cctype>
#include <gtk/gtk.h>

namespace shell {

namespace {

// One chooser on screen: owns the native dialog and answers its call when the user is done.
struct OpenChooser {
    GtkFileChooserNative* dialog = nullptr;
    Responder responder;
    bool multiple = false;

    ~OpenChooser() {
        if (dialog)
            g_object_unref(dialog); // the signal emission that may be running holds its own reference
    }
};

void on_response(GtkNativeDialog* native, gint response, gpointer data) {
    // Takes ownership of the state passed when the handler was connected; disconnecting right away
    // keeps any later response from reaching the freed state.
    std::unique_ptr<OpenChooser> chooser(static_cast<OpenChooser*>(data));
    g_signal_handlers_disconnect_by_data(native, data);
    // Cancel, closing the dialog, or any response other than accept answers null.
    if (response != GTK_RESPONSE_ACCEPT) {
        chooser->responder.resolve(nullptr);
        return;
    }
    GtkFileChooser* files = GTK_FILE_CHOOSER(native);
    Json paths = Json::array();
    // Each filename is copied into the Json array and then freed, and the list itself is freed
    // afterwards.
    GSList* chosen = gtk_file_chooser_get_filenames(files);
    for (GSList* item = chosen; item; item = item->next) {
        paths.push_back(static_cast<const char*>(item->data));
        g_free(item->data);
    }
    g_slist_free(chosen);
    // Multiple selection answers the array, even when empty; single selection answers the first
    // path, or null when none came back.
    if (chooser->multiple)
        chooser->responder.resolve(paths);
    else
        chooser->responder.resolve(paths.empty() ? Json(nullptr) : paths.front());
}

void open_dialog(Invocation& invocation) {
    auto given = args::optional(invocation, "options");
    if (!given)
        return invocation.responder.reject(given.error());
    // Absent options act as an empty map, which keeps every default.
    auto options = parse_open_options(given.value() ? *given.value() : Json::object());
    if (!options)
        return invocation.responder.reject(options.error());

    GtkWindow* parent = nullptr;
    // When the label yields no GtkWindowHandle, the dialog has no parent.
    if (auto* window = dynamic_cast<gtk::GtkWindowHandle*>(invocation.app->window(invocation.window_label)))
        parent = window->gtk_window();

    const GtkFileChooserAction action =
        options->directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    auto chooser = std::make_unique<OpenChooser>();
    chooser->responder = invocation.responder;
    chooser->multiple = options->multiple;
    // An empty title is passed as null rather than as an empty string.
    chooser->dialog = gtk_file_chooser_native_new(options->title.empty() ? nullptr : options->title.c_str(),
                                                  parent, action, nullptr, nullptr);
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser->dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser->dialog), TRUE);
    gtk_file_chooser_set_local_only(files, TRUE);
    gtk_file_chooser_set_select_multiple(files, options->multiple);
    // Filters apply only when picking files; in folder mode they are ignored.
    if (!options->directory) {
        for (const auto& filter : options->filters) {
            GtkFileFilter* gtk_filter = gtk_file_filter_new(); // floating; the chooser takes it
            gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
            for (const auto& extension : filter.extensions)
                gtk_file_filter_add_pattern(gtk_filter, extension_glob(extension).c_str());
            gtk_file_chooser_add_filter(files, gtk_filter);
        }
    }
    if (!options->default_path.empty()) {
        // An existing folder becomes the current folder; anything else is set as the selected file
        // name, e.g. /home/user/report.pdf opens in /home/user with that file selected.
        if (g_file_test(options->default_path.c_str(), G_FILE_TEST_IS_DIR))
            gtk_file_chooser_set_current_folder(files, options->default_path.c_str());
        else
            gtk_file_chooser_set_filename(files, options->default_path.c_str());
    } else {
        // Not GTK's "Recent" list, where no folder can be chosen: the user's home folder.
        gtk_file_chooser_set_current_folder(files, g_get_home_dir());
    }
    OpenChooser* raw = chooser.release(); // owned by the response handler from here on
    g_signal_connect(raw->dialog, "response", G_CALLBACK(on_response), raw);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(raw->dialog));
}

} // namespace

// Builds a case-insensitive glob: "PNG" becomes "*.[pP][nN][gG]" and "tar.gz" becomes
// "*.[tT][aA][rR].[gG][zZ]", while "*" alone matches every file.
std::string extension_glob(std::string_view extension) {
    if (extension == "*")
        return "*";
    std::string glob = "*.";
    for (char c : extension) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
            glob += '[';
            glob += static_cast<char>(std::tolower(u));
            glob += static_cast<char>(std::toupper(u));
            glob += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
            glob += '[';
            glob += c;
            glob += ']';
        } else {
            glob += c;
        }
    }
    return glob;
}

Result<OpenDialogOptions> parse_open_options(const Json& options) {
    if (!options.is_object())
        return Error{"invalid dialog options: expected a map"};
    OpenDialogOptions parsed;
    // A missing or null key keeps its default; a present value of the wrong type is an error
    // naming the key.
    auto flag = [&](const char* key, bool& out) -> Result<void> {
        auto found = options.find(key);
        if (found == options.end() || found->is_null())
            return {};
        if (!found->is_boolean())
            return Error{std::string("invalid dialog option `") + key + "`: expected a boolean"};
        out = found->get<bool>();
        return {};
    };
    auto text = [&](const char* key, std::string& out) -> Result<void> {
        auto found = options.find(key);
        if (found == options.end() || found->is_null())
            return {};
        if (!found->is_string())
            return Error{std::string("invalid dialog option `") + key + "`: expected a string"};
        out = found->get<std::string>();
        return {};
    };
    // All four lookups run as the list is built, in order, and the first error among them is
    // returned.
    for (auto result : {flag("directory", parsed.directory), flag("multiple", parsed.multiple),
                        text("title", parsed.title), text("defaultPath", parsed.default_path)})
        if (!result)
            return Error{result.error()};
    if (auto filters = options.find("filters"); filters != options.end() && !filters->is_null()) {
        if (!filters->is_array())
            return Error{"invalid dialog option `filters`: expected a list"};
        for (const auto& filter : *filters) {
            // Each filter must be a map with a string name and a list of extensions; one bad
            // filter fails the whole options map.
            if (!filter.is_object() || !filter.contains("name") || !filter["name"].is_string() ||
                !filter.contains("extensions") || !filter["extensions"].is_array())
                return Error{
                    "invalid dialog option `filters`: each filter needs a `name` and a list of `extensions`"};
            FileFilter parsed_filter{filter["name"].get<std::string>(), {}};
            for (const auto& extension : filter["extensions"]) {
                if (!extension.is_string())
                    return Error{"invalid dialog option `filters`: an extension is not a string"};
                std::string value = extension.get<std::string>();
                // One leading dot is dropped, so ".png" and "png" give the same glob.
                if (value.starts_with("."))
                    value.erase(0, 1);
                parsed_filter.extensions.push_back(std::move(value));
            }
            parsed.filters.push_back(std::move(parsed_filter));
        }
    }
    return parsed;
}

DialogPlugin::DialogPlugin() : CommandTablePlugin("dialog") {
    // open_dialog needs no plugin state, so the free function serves directly as the Command.
    add("open", &open_dialog);
}

} // namespace shell
