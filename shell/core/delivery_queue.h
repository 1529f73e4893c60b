// What waits for one page: answers and callbacks, sent as batches with at most one script evaluation in
// flight. While the page evaluates a batch, everything queued meanwhile waits and then goes out as the next
// batch, so a batch grows with the rate of deliveries and the page is never handed more evaluations than it
// can run. Order is kept across answers and callbacks; nothing is dropped but by clear().
#pragma once

#include "shell/core/ipc.h"

#include <vector>

namespace shell {

// Main thread only.
class DeliveryQueue {
  public:
    // Queues `delivery` behind everything queued before it.
    void push(Delivery delivery);
    // Everything queued, in order, when no evaluation is in flight; the caller must then evaluate it and call
    // evaluation_ended() once that evaluation has ended. Empty while one is in flight or nothing waits.
    std::vector<Delivery> take_batch();
    // The evaluation in flight has ended, whether it ran or failed: the next batch may go.
    void evaluation_ended();
    // Drops what waits (the page it was meant for is gone); an evaluation in flight stays in flight.
    void clear();

    bool in_flight() const { return in_flight_; }
    bool empty() const { return waiting_.empty(); }

  private:
    std::vector<Delivery> waiting_;
    bool in_flight_ = false;
};

} // namespace shell
