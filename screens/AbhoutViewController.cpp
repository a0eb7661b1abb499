#include "screens/AbhoutViewController.h"

#include "screens/ScreenElements.h"

namespace amfield {

std::shared_ptr<AbhoutViewController> AbhoutViewController::create(AppEnvironment& env) {
    return std::make_shared<AbhoutViewController>(env);
}

AbhoutViewController::AbhoutViewController(AppEnvironment& env)
    : ViewController(kKind), env_(env) {}

std::string AbhoutViewController::versionText(const std::string& shortVersion,
                                              const std::string& buildNumber) {
    return "iPhone v" + shortVersion + " build " + buildNumber;
}

void AbhoutViewController::viewDidLoad() {
    ScreenModel& v = view();
    v.add(makeElement("aboutImageView", ElementKind::Image, "logo.png"));
    v.add(makeElement("versionLabel", ElementKind::Label,
                      versionText(env_.shortVersion, env_.buildNumber)));
}

}  // namespace amfield
