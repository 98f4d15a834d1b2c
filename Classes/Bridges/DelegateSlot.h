#pragma once

#include <cstdint>
#include <utility>

// The place of a bridge's delegate: a screen takes it with a lease and gives it back by letting
// the lease go, so a screen that went away is never called. A later taker replaces an earlier
// one, and the earlier lease's end then leaves the later taker in place. Main thread only.
template <typename Delegate>
class DelegateSlot {
  public:
    class Lease {
      public:
        Lease() = default;
        Lease(Lease&& other) noexcept
            : slot_(std::exchange(other.slot_, nullptr)), id_(std::exchange(other.id_, 0)) {}
        Lease& operator=(Lease&& other) noexcept {
            if (this != &other) {
                release();
                slot_ = std::exchange(other.slot_, nullptr);
                id_ = std::exchange(other.id_, 0);
            }
            return *this;
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() { release(); }

        // Gives the place back now.
        void release() {
            if (slot_ != nullptr && slot_->leaseId_ == id_)
                slot_->delegate_ = nullptr;
            slot_ = nullptr;
        }

      private:
        friend class DelegateSlot;
        Lease(DelegateSlot* slot, std::uint64_t id) : slot_(slot), id_(id) {}
        DelegateSlot* slot_ = nullptr;
        std::uint64_t id_ = 0;
    };

    DelegateSlot() = default;
    DelegateSlot(const DelegateSlot&) = delete;
    DelegateSlot& operator=(const DelegateSlot&) = delete;

    // Makes `delegate` the one called until the lease is given back.
    [[nodiscard]] Lease take(Delegate& delegate) {
        delegate_ = &delegate;
        return Lease(this, ++leaseId_);
    }
    // The current delegate, or null.
    Delegate* get() const { return delegate_; }
    // Calls `call` with the delegate when there is one.
    template <typename Call>
    void notify(Call&& call) const {
        if (delegate_ != nullptr)
            call(*delegate_);
    }

  private:
    Delegate* delegate_ = nullptr;
    std::uint64_t leaseId_ = 0;
};
