// The per-AM service page: basic information, electronic label, optical module, self-check,
// default key, factory restore, and the way to the burn screen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "protocol/GlobalVariable.h"
#include "screens/DelegateScreen.h"

namespace amfield {

class AMOtherFunctionViewController : public DelegateScreen {
public:
    static constexpr const char* kKind = "AMOtherFunctionViewController";

    static std::shared_ptr<AMOtherFunctionViewController> create(AppEnvironment& env);
    explicit AMOtherFunctionViewController(AppEnvironment& env);

    void setAMTitle(std::string title) { AMTitle = std::move(title); }
    void setEsn(EsnBytes* bytes) { esn = bytes; }
    void setAMNumber(std::uint32_t number) { AMNumber = number; }

    std::uint32_t AMNumber = 0;
    std::string AMTitle;
    EsnBytes* esn = nullptr;

protected:
    void handleReply(const Reply& reply) override;
    void retrieveAMStateInfo() override;
};

}  // namespace amfield
