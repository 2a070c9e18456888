#pragma once
// A text that one thread writes and another reads (status words, error texts, update notices).

#include <mutex>
#include <string>
#include <vector>

class SharedText {
public:
    SharedText() = default;
    explicit SharedText(std::string initial) : value_(std::move(initial)) {}
    SharedText(const SharedText&) = delete;
    SharedText& operator=(const SharedText&) = delete;

    std::string get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(std::string value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    SharedText& operator=(std::string value) {
        set(std::move(value));
        return *this;
    }
    operator std::string() const { return get(); }
    bool empty() const {
        std::lock_guard lock(mutex_);
        return value_.empty();
    }

private:
    mutable std::mutex mutex_;
    std::string value_;
};

// A list of texts shared between a worker and the window that owns it.
class SharedTextList {
public:
    std::vector<std::string> get() const {
        std::lock_guard lock(mutex_);
        return items_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        items_.clear();
    }
    void set(std::vector<std::string> items) {
        std::lock_guard lock(mutex_);
        items_ = std::move(items);
    }
    // Appends the text unless the list holds it already; answers whether it was added.
    bool addUnique(const std::string& item) {
        std::lock_guard lock(mutex_);
        for (const auto& existing : items_)
            if (existing == item) return false;
        items_.push_back(item);
        return true;
    }
    void push_back(const std::string& item) {
        std::lock_guard lock(mutex_);
        items_.push_back(item);
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> items_;
};
