// What waits for one page: answers and callbacks, sent as batches with at most one script evaluation in
// flight. While the page evaluates a batch, everything queued meanwhile waits and then goes out as the next
// batch, so a batch grows with the rate of deliveries and the page is never handed more evaluations than it
// can run. Order is kept across answers and callbacks. Each document the window shows is a page of its own,
// numbered: what was meant for an earlier page (an answer to a call of a page that was reloaded or whose web
// process ended) is dropped, never handed to the next document, whose call and callback ids start over.
#pragma once

#include "shell/core/ipc.h"

#include <cstdint>
#include <vector>

namespace shell {

// Main thread only.
class DeliveryQueue {
  public:
    // Queues `delivery` for the current page, behind everything queued before it.
    void push(Delivery delivery);
    // Queues `delivery` when `page` is still the current page and answers true; drops it otherwise.
    bool push_to(std::uint64_t page, Delivery delivery);
    // Everything queued, in order, when no evaluation is in flight; the caller must then evaluate it and call
    // evaluation_ended() with the current page() once that evaluation has ended. Empty while one is in
    // flight or nothing waits.
    std::vector<Delivery> take_batch();
    // The evaluation for `page` has ended, whether it ran or failed: the next batch may go. The end of an
    // evaluation for an earlier page changes nothing.
    void evaluation_ended(std::uint64_t page);
    // A new document (a load committed, or the web process ended): drops what waits for the old one and
    // forgets its evaluation in flight, which may never end.
    void new_page();

    std::uint64_t page() const { return page_; }
    bool in_flight() const { return in_flight_; }
    bool empty() const { return waiting_.empty(); }

  private:
    std::vector<Delivery> waiting_;
    bool in_flight_ = false;
    std::uint64_t page_ = 1;
};

} // namespace shell
