/*
 * Reads, stores and deletes the sign-in token in the secret store through libsecret's asynchronous
 * password calls, using a schema built in setup from the application identifier. Each command
 * allocates a SecretCall holding a shared reference to the schema and the caller's responder. The
 * matching completion callback takes ownership of that SecretCall, resolves or rejects the
 * responder, and frees it. Every command rejects at once when setup has not made a schema.
 */
#include "shell/plugins/credentials_plugin.h"

#include "shell/core/app.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/plugins/plugin_args.h"

namespace shell {

namespace {

// What an asynchronous secret-store call needs when it finishes; the schema stays alive with it.
struct SecretCall {
    std::shared_ptr<SecretSchema> schema;
    Responder responder;
};

// Takes ownership of `raw` and frees it; a null error yields the generic message, e.g. "the
// sign-in token could not be read: the secret store did not answer".
std::string failure(const char* what, GError* raw) {
    gtk::GErrorPtr error(raw);
    return std::string(what) + ": " + (error ? error->message : "the secret store did not answer");
}

void looked_up(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<SecretCall> call(static_cast<SecretCall*>(data));
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_finish(result, &error);
    if (error) {
        call->responder.reject(failure("the sign-in token could not be read", error));
        return;
    }
    // No error and no secret means no entry is stored, which answers null rather than an error.
    if (!secret) {
        call->responder.resolve(nullptr);
        return;
    }
    Json token(secret);
    secret_password_free(secret); // wipes the copy libsecret made
    call->responder.resolve(std::move(token));
}

void stored(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<SecretCall> call(static_cast<SecretCall*>(data));
    GError* error = nullptr;
    if (!secret_password_store_finish(result, &error))
        return call->responder.reject(failure("the sign-in token could not be stored", error));
    call->responder.resolve(nullptr);
}

void cleared(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<SecretCall> call(static_cast<SecretCall*>(data));
    GError* error = nullptr;
    // False without an error means there was nothing to delete.
    secret_password_clear_finish(result, &error);
    if (error)
        return call->responder.reject(failure("the sign-in token could not be deleted", error));
    call->responder.resolve(nullptr);
}

} // namespace

CredentialsPlugin::CredentialsPlugin() : CommandTablePlugin("credentials") {
    // The lambdas capture this, so each command runs on the plugin that registered it; the
    // "delete" command maps to remove.
    add("get", [this](Invocation& invocation) { get(invocation); });
    add("set", [this](Invocation& invocation) { set(invocation); });
    add("delete", [this](Invocation& invocation) { remove(invocation); });
}

Result<void> CredentialsPlugin::setup(AppHandle& app, const Json&) {
    const std::string& identifier = app.config().identifier;
    if (identifier.empty())
        return Error{"the application has no identifier to name its secret-store schema after"};
    schema_ = Schema(secret_schema_new(identifier.c_str(), SECRET_SCHEMA_NONE, "account",
                                       SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr),
                     SchemaUnref{});
    // E.g. the product name "Notes" gives the label "Notes sign-in token"; with no product name,
    // the identifier takes its place.
    label_ = (app.config().product_name.empty() ? identifier : app.config().product_name) + " sign-in token";
    return {};
}

Result<CredentialsPlugin::Schema> CredentialsPlugin::schema() const {
    if (!schema_)
        return Error{"the secret store is not set up"};
    // Returns a copy of the shared pointer, which each pending call then keeps.
    return schema_;
}

void CredentialsPlugin::get(Invocation& invocation) {
    auto schema = this->schema();
    if (!schema)
        return invocation.responder.reject(schema.error());
    // From here on, looked_up owns this and frees it when the lookup finishes.
    auto* call = new SecretCall{schema.value(), invocation.responder};
    secret_password_lookup(call->schema.get(), nullptr, &looked_up, call, "account", kTokenAccount, nullptr);
}

void CredentialsPlugin::set(Invocation& invocation) {
    auto schema = this->schema();
    if (!schema)
        return invocation.responder.reject(schema.error());
    auto token = args::string(invocation, "token");
    // When args::string gives an error, the call rejects before anything reaches the store.
    if (!token)
        return invocation.responder.reject(token.error());
    auto* call = new SecretCall{schema.value(), invocation.responder};
    // The entry goes into the default collection under the label from setup, with the same single
    // attribute account = sign-in-token that get and delete look up.
    secret_password_store(call->schema.get(), SECRET_COLLECTION_DEFAULT, label_.c_str(), token->c_str(),
                          nullptr, &stored, call, "account", kTokenAccount, nullptr);
}

void CredentialsPlugin::remove(Invocation& invocation) {
    auto schema = this->schema();
    if (!schema)
        return invocation.responder.reject(schema.error());
    auto* call = new SecretCall{schema.value(), invocation.responder};
    secret_password_clear(call->schema.get(), nullptr, &cleared, call, "account", kTokenAccount, nullptr);
}

} // namespace shell
