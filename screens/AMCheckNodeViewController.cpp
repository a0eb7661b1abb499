#include "screens/AMCheckNodeViewController.h"

#include "screens/ScreenElements.h"
#include "screens/SettingTableViewController.h"

namespace amfield {

std::shared_ptr<AMCheckNodeViewController> AMCheckNodeViewController::create(AppEnvironment& env) {
    return std::make_shared<AMCheckNodeViewController>(env);
}

AMCheckNodeViewController::AMCheckNodeViewController(AppEnvironment& env)
    : ViewController(kKind), env_(env) {}

void AMCheckNodeViewController::viewDidLoad() {
    ScreenModel& v = view();
    v.setTitle(env_.tr("AM%1 Check Result", AMNumber));
    v.rightBarButtonTitle = env_.tr("Setting");
    v.backgroundImage = "bg.png";
    v.add(makeElement("navBarLabel", ElementKind::Label));
    Element text = makeElement(kTextViewId, ElementKind::TextView, checkResult);
    text.fontPointSize = 17;
    text.borderColour = Rgb{128, 128, 128};
    text.borderWidth = 1.0;
    text.cornerRadius = 5.0;
    v.add(text);
}

void AMCheckNodeViewController::updateFonts() {
    view().setBodyFont({kTextViewId, "navBarLabel"});
}

void AMCheckNodeViewController::doSetting() {
    env_.ui->navigation().pushViewController(SettingTableViewController::create(env_), true);
}

}  // namespace amfield
