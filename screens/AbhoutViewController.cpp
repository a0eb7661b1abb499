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
    // The build's own version stands in where the front end supplies none.
    const std::string shortVersion =
        env_.shortVersion.empty() ? AMFIELD_VERSION : env_.shortVersion;
    const std::string buildNumber =
        env_.buildNumber.empty() ? AMFIELD_BUILD_NUMBER : env_.buildNumber;
    ScreenModel& v = view();
    v.add(makeElement("aboutImageView", ElementKind::Image, "logo.png"));
    v.add(makeElement("versionLabel", ElementKind::Label, versionText(shortVersion, buildNumber)));
}

}  // namespace amfield
