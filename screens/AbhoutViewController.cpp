/*
 * Builds the about page from the environment's translator and version strings when its view loads.
 */
#include "screens/AbhoutViewController.h"

#include "screens/ScreenElements.h"

namespace amfield {

std::shared_ptr<AbhoutViewController> AbhoutViewController::create(AppEnvironment& env) {
    return std::make_shared<AbhoutViewController>(env);
}

AbhoutViewController::AbhoutViewController(AppEnvironment& env)
    : ViewController(kKind), env_(env) {}

// Static: it needs only a translator and the two version strings, so no screen is required.
std::string AbhoutViewController::versionText(const Translator& language,
                                              const std::string& shortVersion,
                                              const std::string& buildNumber) {
    return language.tr("iPhone v%1 build %2", shortVersion, buildNumber);
}

void AbhoutViewController::viewDidLoad() {
    ScreenModel& v = view();
    v.add(makeElement("aboutImageView", ElementKind::Image, "logo.png"));
    v.add(makeElement("versionLabel", ElementKind::Label,
                      versionText(env_.translator, env_.shortVersion, env_.buildNumber)));
}

}  // namespace amfield
