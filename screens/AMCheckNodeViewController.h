// The self-check result page: the gathered text of every check node, read-only. Passive: it never
// takes the transport's callbacks, so the screen beneath keeps handling replies and link losses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "screens/AppEnvironment.h"
#include "ui/ViewController.h"

namespace amfield {

class AMCheckNodeViewController : public ViewController {
public:
    static constexpr const char* kKind = "AMCheckNodeViewController";
    static constexpr const char* kTextViewId = "checkNodeResultUITextView";

    static std::shared_ptr<AMCheckNodeViewController> create(AppEnvironment& env);
    explicit AMCheckNodeViewController(AppEnvironment& env);

    // Set before the screen is pushed.
    std::uint32_t AMNumber = 0;
    std::string checkResult;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override { updateFonts(); }
    void updateFonts() override;
    void rightBarButtonPressed() override { doSetting(); }
    void doSetting();

private:
    AppEnvironment& env_;
};

}  // namespace amfield
