// The launcher's one piece of managed state: the cancel flag shared by cancel_download and the download task.
#pragma once

#include <atomic>
#include <memory>

namespace quintara {

struct DownloadState {
    // Shared by reference count so that a running download keeps its own reference.
    std::shared_ptr<std::atomic<bool>> cancel_flag = std::make_shared<std::atomic<bool>>(false);
};

} // namespace quintara
