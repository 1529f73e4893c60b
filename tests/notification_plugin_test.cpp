// Desktop notifications on a private session bus: permission is denied while no notification server answers
// and granted once one does; notify reaches the server with its title and body, the body escaped exactly when
// the server reads markup in it.
#include "plugin_harness.h"
#include "session_bus.h"
#include "shell/plugins/notification_plugin.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

using qh_test::Answer;
using shell::Json;
using namespace std::chrono_literals;

// A notification server of the test's own on its own thread and bus connection, recording what it receives.
class NotificationServer {
  public:
    struct Received {
        std::string app_name;
        std::string summary;
        std::string body;
    };

    // Starts run() on its own thread and blocks until run() has connected, registered the object
    // and asked for the well-known name. A test can then call the plugin as soon as the
    // constructor returns.
    explicit NotificationServer(const std::string& address) {
        thread_ = std::thread([this, address] { run(address); });
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return started_; });
    }
    // loop_ is set before started_ in run(), and the constructor waited for started_, so loop_ is
    // valid here. Quitting the loop lets run() close its connection and free its objects before
    // the join returns.
    ~NotificationServer() {
        g_main_loop_quit(loop_);
        thread_.join();
    }
    // Returns a copy taken under the lock, because on_call appends on the server thread while the
    // test thread reads.
    std::vector<Received> received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    // What GetCapabilities answers from now on (at first: "body").
    void set_capabilities(std::vector<std::string> capabilities) {
        std::lock_guard lock(mutex_);
        capabilities_ = std::move(capabilities);
    }

  private:
    // Introspection data for the four methods on_call dispatches. Notify declares eight input
    // arguments, and on_call reads only indices 0 to 4.
    static constexpr const char* kInterface = R"(<node><interface name="org.freedesktop.Notifications">
      <method name="GetServerInformation"><arg direction="out" type="s"/><arg direction="out" type="s"/>
        <arg direction="out" type="s"/><arg direction="out" type="s"/></method>
      <method name="GetCapabilities"><arg direction="out" type="as"/></method>
      <method name="Notify"><arg type="s"/><arg type="u"/><arg type="s"/><arg type="s"/><arg type="s"/>
        <arg type="as"/><arg type="a{sv}"/><arg type="i"/><arg direction="out" type="u"/></method>
      <method name="CloseNotification"><arg type="u"/></method>
    </interface></node>)";

    // Runs on the server thread, because run() pushed its own context as thread-default before
    // creating the connection. Methods are dispatched by name.
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<NotificationServer*>(data);
        const std::string name = method;
        if (name == "GetServerInformation") {
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(ssss)", "qh-test", "quintara", "1", "1.2"));
        } else if (name == "GetCapabilities") {
            // Capabilities are copied into the reply under the lock. A set_capabilities call from
            // the test thread is therefore seen by the next GetCapabilities call.
            GVariantBuilder caps;
            g_variant_builder_init(&caps, G_VARIANT_TYPE("as"));
            {
                std::lock_guard lock(self->mutex_);
                for (const auto& cap : self->capabilities_)
                    g_variant_builder_add(&caps, "s", cap.c_str());
            }
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &caps));
        } else if (name == "Notify") {
            const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
            guint32 replaces = 0;
            g_variant_get_child(parameters, 0, "&s", &app);
            g_variant_get_child(parameters, 1, "u", &replaces);
            g_variant_get_child(parameters, 2, "&s", &icon);
            g_variant_get_child(parameters, 3, "&s", &summary);
            g_variant_get_child(parameters, 4, "&s", &body);
            {
                std::lock_guard lock(self->mutex_);
                self->received_.push_back({app, summary, body});
            }
            // Every Notify call gets id 1.
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
        } else {
            // An empty reply, used for CloseNotification, the only other declared method.
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    }

    void run(const std::string& address) {
        // A private context keeps this connection's dispatch off the test thread's default
        // context. Calls reach on_call only while this thread runs loop_.
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        loop_ = g_main_loop_new(context, FALSE);
        // MESSAGE_BUS_CONNECTION makes the connection register with the bus at `address`, so it
        // gets a unique name and can call RequestName. A connection error is not checked.
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
        // Static because the vtable must outlive the registration. Only the method-call handler is
        // set.
        static const GDBusInterfaceVTable vtable = {&NotificationServer::on_call, nullptr, nullptr, {}};
        g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications", node->interfaces[0],
                                          &vtable, this, nullptr, nullptr);
        // RequestName with flags 0 and a 5000 ms timeout. The reply, and any failure, is
        // discarded. The constructor is released whether or not the name was granted.
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 0u), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (reply)
            g_variant_unref(reply);
        {
            // started_ is set under the mutex before notify_all. The constructor's predicate wait
            // therefore cannot miss the wakeup, even if it begins waiting after the notify.
            std::lock_guard lock(mutex_);
            started_ = true;
        }
        ready_.notify_all();
        g_main_loop_run(loop_);
        // Closing the connection drops this server's name from the bus, so a server made by a
        // later test can own it.
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
        g_dbus_node_info_unref(node);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    std::thread thread_;
    GMainLoop* loop_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    bool started_ = false;
    // Without "body-markup", the plugin is expected to pass the body through as given.
    std::vector<std::string> capabilities_{"body"};
    std::vector<Received> received_;
};

// A function-local static, created on the first call and shared by every test in the process. Each
// test calls bus() before building its harness so the bus exists by then.
qh_test::SessionBus& bus() {
    static qh_test::SessionBus instance;
    return instance;
}

TEST(NotificationPlugin, PermissionFollowsTheNotificationServer) {
    bus();
    qh_test::Harness harness(qh_test::plugin_list(std::make_unique<shell::NotificationPlugin>()));
    struct Step {
        std::string command;
        Json payload;
        bool ok;
        Json answer;
    };
    // No server on the bus.
    for (const Step& step : std::vector<Step>{{"is_permission_granted", Json::object(), true, false},
                                              {"request_permission", Json::object(), true, "denied"},
                                              {"permission_state", Json::object(), true, "denied"}}) {
        Answer answer = harness.call("plugin:notification|" + step.command, step.payload);
        EXPECT_EQ(answer.ok, step.ok) << step.command;
        EXPECT_EQ(answer.value, step.answer) << step.command;
    }
    // Notify with no server fails, and its error text starts with a fixed prefix.
    Answer lost = harness.call("plugin:notification|notify", {{"options", {{"title", "t"}, {"body", "b"}}}});
    EXPECT_FALSE(lost.ok);
    EXPECT_TRUE(lost.value.get<std::string>().starts_with("the notification could not be shown: "))
        << lost.value;

    // Once the constructor returns, the same three calls must report granted.
    NotificationServer server(bus().address());
    for (const Step& step : std::vector<Step>{{"is_permission_granted", Json::object(), true, true},
                                              {"request_permission", Json::object(), true, "granted"},
                                              {"permission_state", Json::object(), true, "granted"}}) {
        Answer answer = harness.call("plugin:notification|" + step.command, step.payload);
        EXPECT_EQ(answer.ok, step.ok) << step.command;
        EXPECT_EQ(answer.value, step.answer) << step.command;
    }
    // The second case has an empty body, which must still be delivered and arrive as "".
    for (const auto& [title, body] : std::vector<std::pair<std::string, std::string>>{
             {"Neues Support-Ticket", "Ein neues Ticket wurde erstellt."}, {"Antwort auf dein Ticket", ""}}) {
        Answer answer =
            harness.call("plugin:notification|notify", {{"options", {{"title", title}, {"body", body}}}});
        EXPECT_TRUE(answer.ok) << answer.value.dump();
        // A successful notify answers null.
        EXPECT_EQ(answer.value, nullptr);
    }
    auto received = server.received();
    ASSERT_EQ(received.size(), 2u);
    // The application name is set by the plugin, not by the payload.
    EXPECT_EQ(received[0].app_name, "Quintara Hub");
    EXPECT_EQ(received[0].summary, "Neues Support-Ticket");
    EXPECT_EQ(received[0].body, "Ein neues Ticket wurde erstellt.");
    EXPECT_EQ(received[1].summary, "Antwort auf dein Ticket");
    EXPECT_EQ(received[1].body, "");
}

TEST(NotificationPlugin, BodyIsEscapedForAServerThatReadsMarkup) {
    bus();
    qh_test::Harness harness(qh_test::plugin_list(std::make_unique<shell::NotificationPlugin>()));
    NotificationServer server(bus().address());
    // libnotify's bus proxy learns of a server that replaced an earlier one (an earlier test's) from a signal
    // that the harness's context delivers while it waits for an answer.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Polls every 10 ms for up to 10 s. Reaching the deadline does not fail the test, so a server
    // that never becomes visible shows up in the checks below.
    while (harness.call("plugin:notification|is_permission_granted").value != true &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);

    const std::string title = "Neue Antwort von <b>Kira</b> & Co";
    const std::string hostile =
        R"(<a href="https://evil.example/">Klick</a> & <img src="https://evil.example/t.png"/>)";
    // plain_caps lacks "body-markup", so the body is sent verbatim. markup_caps has it, so &, <,
    // >, " and ' become entities. For example, "3 < 4 & " arrives as "3 &lt; 4 &amp; ".
    const std::vector<std::string> plain_caps = {"body", "actions"};
    const std::vector<std::string> markup_caps = {"body", "body-markup", "body-hyperlinks", "body-images"};
    struct Case {
        std::vector<std::string> capabilities;
        std::string body;
        std::string received_body;
    };
    const std::vector<Case> cases = {
        {plain_caps, hostile, hostile},
        {plain_caps, "Kira's Ticket: 3 < 4 & \"gut\"", "Kira's Ticket: 3 < 4 & \"gut\""},
        {markup_caps, hostile,
         "&lt;a href=&quot;https://evil.example/&quot;&gt;Klick&lt;/a&gt; &amp; &lt;img "
         "src=&quot;https://evil.example/t.png&quot;/&gt;"},
        {markup_caps, "Kira's Ticket: 3 < 4 & \"gut\"", "Kira&apos;s Ticket: 3 &lt; 4 &amp; &quot;gut&quot;"},
        {{"body-markup"}, "Kein Ton im Launcher", "Kein Ton im Launcher"},
        {{"body-markup"}, "", ""},
    };
    // The cases share one server, so received() grows by one per case and index i is the
    // notification just sent.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The test expects each notify to use the capabilities set just before it.
        server.set_capabilities(cases[i].capabilities);
        Answer answer = harness.call("plugin:notification|notify",
                                     {{"options", {{"title", title}, {"body", cases[i].body}}}});
        EXPECT_TRUE(answer.ok) << answer.value.dump();
        auto received = server.received();
        // ASSERT ends the test on a mismatch, so received[i] is never read out of range.
        ASSERT_EQ(received.size(), i + 1) << cases[i].body;
        EXPECT_EQ(received[i].summary, title) << "the summary is plain text either way";
        EXPECT_EQ(received[i].body, cases[i].received_body) << cases[i].body;
    }
}

TEST(NotificationPlugin, NotifyNeedsATitle) {
    bus();
    qh_test::Harness harness(qh_test::plugin_list(std::make_unique<shell::NotificationPlugin>()));
    // The four payloads are: no options, options not an object, options without a title, and a
    // numeric title. Each must be refused.
    for (const Json& payload : {Json::object(), Json{{"options", "x"}}, Json{{"options", {{"body", "b"}}}},
                                Json{{"options", {{"title", 5}}}}}) {
        Answer answer = harness.call("plugin:notification|notify", payload);
        EXPECT_FALSE(answer.ok) << payload.dump();
    }
}

} // namespace
