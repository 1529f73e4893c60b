#include "shell/core/update_install.h"
#include "src/lib.h"

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    // The update installer's one step that a shell cannot do; it runs before anything of the window.
    if (argc == 4 && argv[1] == shell::kExchangeFoldersOption) {
        auto exchanged = shell::exchange_folders(argv[2], argv[3]);
        if (!exchanged)
            std::fprintf(stderr, "quintara-launcher: %s\n", exchanged.error().c_str());
        return exchanged ? 0 : 1;
    }
    quintara::run();
}
