/*
 * Tracks three pieces of state together: take_batch raises in_flight_, evaluation_ended for the
 * current page lowers it, and new_page clears both and moves to the next page number.
 */
#include "shell/core/delivery_queue.h"

namespace shell {

void DeliveryQueue::push(Delivery delivery) {
    waiting_.push_back(std::move(delivery));
}

std::vector<Delivery> DeliveryQueue::take_batch() {
    std::vector<Delivery> batch;
    if (in_flight_ || waiting_.empty())
        return batch;
    // The swap hands over every waiting delivery in order and leaves waiting_ empty.
    batch.swap(waiting_);
    in_flight_ = true;
    return batch;
}

bool DeliveryQueue::push_to(std::uint64_t page, Delivery delivery) {
    if (page != page_)
        return false;
    push(std::move(delivery));
    return true;
}

void DeliveryQueue::evaluation_ended(std::uint64_t page) {
    if (page == page_)
        in_flight_ = false;
}

void DeliveryQueue::new_page() {
    waiting_.clear();
    in_flight_ = false;
    ++page_;
}

} // namespace shell
