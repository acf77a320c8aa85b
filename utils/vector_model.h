#pragma once

#include <cstdint>
#include <list>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "utils/sequence_model.h"

namespace vector_model_detail {

// The label of an element is its name, however the element type spells it.
template <typename T> std::string labelOf(const T *element) {
    if constexpr (requires { element->getName(); }) {
        return std::string(element->getName());
    } else if constexpr (requires { element->name(); }) {
        return std::string(element->name());
    } else {
        return std::string(element->name);
    }
}

} // namespace vector_model_detail

template <typename P> class VectorModel;

// An observable list of element pointers; it does not own the elements.
// Null entries are allowed (an empty agent slot, for example).
template <typename T> class VectorModel<T *> : public SequenceModel {
  public:
    VectorModel() = default;
    ~VectorModel() override = default;

    void getLabels(std::list<std::string> &labels) override {
        for (T *element : elements_) {
            labels.push_back(element != nullptr ? vector_model_detail::labelOf(element)
                                                : std::string());
        }
    }

    void *getElement(uint32_t index) override {
        return const_cast<std::remove_const_t<T> *>(at(index));
    }

    int32_t getLineForElement(void *element) override {
        for (size_t i = 0; i < elements_.size(); ++i) {
            if (static_cast<const void *>(elements_[i]) == element) {
                return static_cast<int32_t>(i);
            }
        }
        return -1;
    }

    uint32_t size() override { return static_cast<uint32_t>(elements_.size()); }

    void clear() override {
        elements_.clear();
        fireModelChanged();
    }

    void add(T *element) {
        elements_.push_back(element);
        fireModelChanged();
    }

    // Inserts before an existing element; appending goes through add().
    void insertAt(uint32_t index, T *element) {
        if (index >= elements_.size()) {
            throw std::range_error("Index");
        }
        elements_.insert(elements_.begin() + index, element);
        fireModelChanged();
    }

    // Typed access for the owner.
    T *at(uint32_t index) const {
        if (index >= elements_.size()) {
            throw std::range_error("Erreur");
        }
        return elements_[index];
    }
    T *operator[](uint32_t index) const { return at(index); }

    // The elements for the owner to walk; an owner that changes them in
    // place calls fireModelChanged() itself.
    std::vector<T *> &elements() { return elements_; }
    const std::vector<T *> &elements() const { return elements_; }

  private:
    std::vector<T *> elements_;
};
