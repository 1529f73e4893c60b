// A loopback file server for the download benchmark: serves the files of one folder under /files/ (HEAD, GET
// and Range, read from disk block by block) and keeps its connections alive. Prints its port, then serves
// until standard input closes.
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: qh_bench_file_server FOLDER\n";
        return 2;
    }
    // fs::canonical throws when the folder is missing, so the program ends before any port is
    // printed; every file path below is built on this absolute folder.
    const fs::path folder = fs::canonical(argv[1]);
    httplib::Server server;
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(100000);
    server.set_keep_alive_timeout(60);
    server.Get(R"(/files/([^/]+))", [&](const httplib::Request& request, httplib::Response& response) {
        fs::path path = folder / request.matches[1].str();
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            response.status = 404;
            return;
        }
        // Only the size is taken here; every read below is a pread at an explicit offset, so the
        // file position left at the end does not matter.
        auto size = static_cast<std::size_t>(::lseek(fd, 0, SEEK_END));
        // The shared_ptr copied into the provider keeps the descriptor open after this handler
        // returns and closes it when the last copy is destroyed.
        auto owned = std::shared_ptr<int>(new int(fd), [](int* held) {
            ::close(*held);
            delete held;
        });
        auto block = std::make_shared<std::string>(1 << 20, '\0');
        response.set_content_provider(
            size, "application/octet-stream",
            [owned, block](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // At most one 1 MiB block per call; for a 3 MiB span httplib calls again at the
                // advanced offset, three calls in all.
                std::size_t want = std::min(length, block->size());
                ssize_t got = ::pread(*owned, block->data(), want, static_cast<off_t>(offset));
                if (got <= 0) {
                    return false;
                }
                return sink.write(block->data(), static_cast<std::size_t>(got));
            });
    });
    server.Get("/manifest.json", [&](const httplib::Request&, httplib::Response& response) {
        std::ifstream in(folder / "manifest.json");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        response.set_content(text, "application/json");
    });
    int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::cerr << "cannot bind a loopback port\n";
        return 1;
    }
    std::thread serving([&] { server.listen_after_bind(); });
    // std::endl flushes, so a process reading this output through a pipe sees the port at once.
    std::cout << port << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    // stop() has to come before join(), because listen_after_bind returns only after the server
    // stops.
    server.stop();
    serving.join();
    return 0;
}
