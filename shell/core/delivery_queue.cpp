#include "shell/core/delivery_queue.h"

namespace shell {

void DeliveryQueue::push(Delivery delivery) {
    waiting_.push_back(std::move(delivery));
}

std::vector<Delivery> DeliveryQueue::take_batch() {
    std::vector<Delivery> batch;
    if (in_flight_ || waiting_.empty())
        return batch;
    batch.swap(waiting_);
    in_flight_ = true;
    return batch;
}

void DeliveryQueue::evaluation_ended() {
    in_flight_ = false;
}

void DeliveryQueue::clear() {
    waiting_.clear();
}

} // namespace shell
