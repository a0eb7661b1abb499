#include "protocol/GlobalVariable.h"

#include <memory>

namespace amfield {
namespace {
std::unique_ptr<GlobalVariable>& storage() {
    static std::unique_ptr<GlobalVariable> instance;
    return instance;
}
}  // namespace

GlobalVariable& GlobalVariable::sharedInstance() {
    auto& instance = storage();
    if (!instance) instance = std::make_unique<GlobalVariable>();
    return *instance;
}

void GlobalVariable::resetSharedInstance() {
    // Reset in place so that references taken earlier stay valid.
    sharedInstance() = GlobalVariable{};
}

}  // namespace amfield
