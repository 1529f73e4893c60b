// The credentials plugin: the sign-in token in the desktop's secret store (the Secret Service on the session
// bus, through libsecret), in one entry of the application's own schema (named after the application
// identifier, with the attribute "account" = "sign-in-token"). The token is never written to a file or web
// storage and never logged.
//
//   get {} -> the token | null      set {token}      delete {} (succeeds when nothing is stored)
// The calls are asynchronous on the main loop; the window never waits for the secret store.
#pragma once

#include "shell/plugins/command_table_plugin.h"

#include <libsecret/secret.h>
#include <memory>
#include <string>

namespace shell {

inline constexpr const char* kTokenAccount = "sign-in-token";

class CredentialsPlugin final : public CommandTablePlugin {
  public:
    CredentialsPlugin();
    // Makes the schema from the application identifier. Main thread.
    Result<void> setup(AppHandle& app, const Json& settings) override;

  private:
    struct SchemaUnref {
        void operator()(SecretSchema* schema) const { secret_schema_unref(schema); }
    };
    using Schema = std::shared_ptr<SecretSchema>;

    void get(Invocation& invocation);
    void set(Invocation& invocation);
    void remove(Invocation& invocation);
    Result<Schema> schema() const;

    Schema schema_;
    std::string label_;
};

} // namespace shell
