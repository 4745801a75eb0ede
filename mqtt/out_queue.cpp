#include "out_queue.h"

#include <algorithm>

namespace ondalis::mqtt {

void OutQueue::push(Message message) {
    if (items_.size() >= capacity_) {
        items_.pop_front();
        if (sent_ > 0) --sent_;
        ++dropped_;
    }
    items_.push_back({next_++, std::move(message)});
}

std::vector<std::pair<std::uint64_t, Message>> OutQueue::takeUnsent() {
    std::vector<std::pair<std::uint64_t, Message>> out;
    for (std::size_t i = sent_; i < items_.size(); ++i)
        out.emplace_back(items_[i].number, items_[i].message);
    sent_ = items_.size();
    return out;
}

void OutQueue::acknowledged(std::uint64_t number) {
    const auto it = std::find_if(items_.begin(), items_.begin() + static_cast<long>(sent_),
                                 [&](const Item& i) { return i.number == number; });
    if (it == items_.begin() + static_cast<long>(sent_)) return;
    it->acked = true;
    // Acknowledgements come in order from one connection; trimming from the front keeps
    // the order of what is left even if one did not.
    while (!items_.empty() && sent_ > 0 && items_.front().acked) {
        items_.pop_front();
        --sent_;
    }
}

}  // namespace ondalis::mqtt
