// The listeners of a site-level object, held weakly: each is told in the order it was added while
// it lives; one that has gone is forgotten. A listener may add another while it is told.
#pragma once

#include <memory>
#include <vector>

namespace amfield {

template <typename Listener>
class Listeners {
public:
    void add(std::weak_ptr<Listener> listener) { listeners_.push_back(std::move(listener)); }

    template <typename Event>
    void tell(Event event) {
        const auto listeners = listeners_;
        for (const auto& weak : listeners) {
            if (auto listener = weak.lock())
                event(*listener);
        }
        std::erase_if(listeners_, [](const auto& weak) { return weak.expired(); });
    }

private:
    std::vector<std::weak_ptr<Listener>> listeners_;
};

}  // namespace amfield
