/*
 * Builds the help page: a translated title and one text view whose content is every entry of
 * kSections, each translated and joined by a blank line. helpText is static, so the same text can
 * be produced from any Translator without a page. viewDidLoad fills the view once. updateFonts,
 * also called on each appearance, only reapplies the body font to that text view.
 */
#include "screens/HelpViewController.h"

#include "screens/ScreenElements.h"

namespace amfield {
namespace {

// The help text, one catalogue entry per section; the sections are joined by a blank line.
constexpr const char* kSections[] = {
    N_(R"(HOW THIS TOOL WORKS
Every AM is cabled to one of the three ports (PORT1, PORT2, PORT3) of the burner box. Join the burner box's Wi-Fi network: the tool takes that network's default gateway as the box and connects to it on TCP port 2222. Everything you do goes through that one connection.)"),
    N_(R"(AM STATE SCREEN (the first screen)
One button per port. While an AM is online and the tool knows its serial number, the button reads "PORTn ESN: " followed by the AM's ESN and can be pressed. When the box reports the port offline it reads "PORTn Offline" and is disabled; PORT1 also reads "PORT1 Offline" while its AM's ESN is being read, whereas PORT2 and PORT3 keep their last title until the ESN arrives. The line above the title says what the tool knows: SEARCHING… until the box's first report after connecting, then NO AM, READING ESN… or AM ONLINE. The tool asks the box for the port states every 2 seconds, so a freshly plugged AM shows up after a few seconds: it is first asked for its electronic label (which holds the ESN), then for its MAC address, and is then announced to the AM. The AMs' clocks are set from this device 30 minutes after the connection is made, then every 30 minutes.
If a port button says "注意" / "PORTn已断开, 请稍后查询!" when pressed, the AM went offline since the last refresh: check its cable and wait for its ESN to appear again.)"),
    N_(R"(AM INFO SCREEN (AMn Info)
- Basic Info: IP address, TPID1, TPID2, Pevlan, Cevlan, host name, port name and software version, followed by the MAC address that the tool learned when the AM came online. Empty values are shown as nothing after their label.
- MAC Address: the MAC address that the tool learned when the AM came online; nothing is asked of the AM.
- Electronic Label: the AM's manufacturing label (board type, bar code = ESN, vendor, dates and so on).
- Optical Module Info: versions, serial number, production date and transmission distance of the optical module.
- Self Check: reads the AM's self-check nodes page by page and shows them on the "AMn Check Result" screen: a summary such as "2 of 4 checks failed recently", then a table with one row per check (device, check, last fail times, log and alarm thresholds) in which the checks that failed recently are marked in red. "Details" shows the AM's own text of every check, as support asks for it; "Table" returns to the table.
- Set Default Key: restores the AM's default encryption key. Until the AM's next keepalive the tool talks to it through the box instead of the encrypted link.
- Restore Factory: asks "Are you sure you want to restore factory？" first; "NO" sends nothing. After "YES" the AM returns to its factory configuration.
- Burn: opens the burn screen for this AM.
If a button answers "AMn已断开!", the AM is offline; you are taken back to the AM state screen as soon as the box reports it.)"),
    N_(R"(BURN SCREEN
The form shows the AM's current values when it opens (items that are 0 or empty stay blank). Fill in what you want to write:
- IP address: four numbers 0 to 255 separated by dots, no spaces (e.g. 192.168.1.20).
- TPID1 / TPID2: a decimal number 0 to 65535 (no 0x prefix).
- Pevlan / Cevlan: a decimal number 0 to 4094.
- Device name: at most 63 characters. Port name: at most 31 characters. Use plain ASCII: other characters cannot be stored by the AM.
An empty item is written as 0 (numbers) or an empty name; all seven items are always written. If every item is empty you are asked "All burned items are null，continue？".
A wrong entry is refused with "错误!" and a message naming the item (for example "IP地址校验失败", "VLANTYPE1长度为2bytes", "Pevlan的范围是1~4094", "宿主设备名称不能超过63个字符"); the cursor is put in that field. Correct it and press Burn again.
During the burn a bar shows how many of the seven items the AM has confirmed. "Burn Succeed!" means the AM accepted all seven. The tool then reads the AM back and compares every item; a message such as "TPID1烧录验证失败!" means the AM did not keep that value: burn again, and if it persists, check the AM.
A message such as "烧录IP失败!" means the AM refused that item; the burn does not complete. Press Burn again to repeat it.)"),
    N_(R"(ALERTS AND WHAT TO DO
- "错误" / "无法连接烧录器，请检查您的网络设置！" with the button "重新连接烧录器": the connection to the burner box is lost or could not be made. Make sure this device is on the burner box's Wi-Fi and the box is powered, then press "重新连接烧录器". From any other screen the button first brings you back to the AM state screen, which reports the failure once more; press the button there to reconnect. The tool does not reconnect on its own.
- "错误" / "请求超时, 请重新操作!": the AM did not answer within 10 seconds. Check that it is still online and repeat the action.
- A message ending in "CRC校验失败" or "Tag错误": the answer was damaged or not what was expected. Repeat the action; if it keeps failing, reconnect.
- "ERROR" / "Set Default Key Failure!" or "Restore Factory Failure!": the AM refused the action.)"),
    N_(R"(SITE PLANS
A site plan is the planning spreadsheet saved as CSV: one row per AM, with its ESN and the values to burn into it. Cells may be separated by commas, semicolons or tabs, as the spreadsheet writes them. The first row names the columns, in any order: esn (required), ip, tpid1, tpid2, pevlan, cevlan, device_name, port_name, and note (shown, never sent); letter case, spaces, "_" and "-" in these names do not matter, and spaces around a cell are ignored.
Every row is checked as the burn form checks what you type. A row with a problem is rejected and listed with its line and every problem it has (for example "ip: IP地址校验失败"); the other rows load. An empty cell is burned as 0 or an empty name, like an empty field of the form: the plan screen says how many rows leave values empty, and shows such a value as nothing after its name.
Open a plan with "Burn by File" on the AM state screen (or start the tool with --plan FILE). An AM whose ESN is in the plan shows "Plan:" and its device name on its port button. On an AM's burn screen, "Fill from plan" puts its row's values into the form, which you can still change before pressing Burn.)"),
    N_(R"(BURN PLAN
The plan screen lists every row with its values and its state: pending (the AM is not online), online on a port (with its last failure, if it failed), burning, verified or already set with the time, failed with the alert, or rejected with its problems; the rows that need you come first. "Burn plan" burns every online AM whose row is not verified yet, the three ports at once (one after another when the tool was started with --one-at-a-time), each exactly like Burn on its burn screen: the seven items, then the read-back that verifies them. The rows show their progress; "Stop" starts no further burn, and leaving the screen asks first. It stops if the link to the burner box is lost; press "Burn plan" again once the link is back. It ends with a summary: how many AMs were burned, verified and failed, and how many rows were skipped and why. A row is verified only while the newest thing the records know about its AM agrees with it: a verified burn of exactly its values, or a read that showed them, and nothing since that changed or may have changed the AM (a factory restore, another burn, a failed burn). A later read that shows other values takes the mark away; one that shows the row's values gives it back. A read-back that did not arrive is not a failed verification: the values are unknown, and the next "Burn plan" burns the AM again. So the tool started again with the same plan continues where it stopped and never burns a verified row twice. Plug in the next AMs and press "Burn plan" again.)"),
    N_(R"(AUTO MODE
With a plan, auto mode burns the plan by itself: each AM of the plan whose row is not verified is burned and verified as soon as it comes online, three at once (one on each port of the box; one after another with --one-at-a-time), without a press. Turn it on with the "Auto burn" switch on the AM state screen or the plan screen, or start the tool with --auto; it is off at every start. Each port card shows its AM's plan state. Plug AMs in, watch their cards turn verified, then unplug them and plug in the next ones. An AM that already holds its row's values is not written ("already set"). An AM that is not in the plan, or whose row was rejected, is never written; an AM whose page or burn screen you have open is left to you. An AM whose burn failed waits until you unplug it and plug it in again, or press Retry under its row on the plan screen. If the link to the burner box is lost, nothing more is burned until you reconnect.)"),
    N_(R"(RECORDS
Every burn (the values sent, each item's result, what the AM reported back and the verification), every set default key and restore factory, and every information query is recorded with its time, the box, the port, the AM's ESN and MAC, and the alert or text that was shown. A record is written to disk before you see the outcome and is never changed afterwards. Setting > Records lists them, newest first; type an ESN (in any letter case) and press "Filter" to see one AM's records, or press a record for all its details. "Export CSV" writes every record to a file beside the records, for a spreadsheet; the file keeps the same words whatever language the tool shows. If the records cannot be opened or cannot be written (a write-protected file, for example), the tool says so at start and runs without them: what it burns and verifies is then not kept, and "Burn plan" or the "Auto burn" switch first asks "Records are off: burn without keeping a record?".
Setting > Records > "Push to server…" sends the records to the team's PostgreSQL server, each record once however often you push; the server's address is remembered, its password is asked for when the server wants one and never kept. On the plan screen, "Site Report" writes a page (HTML) of the plan against this handset's records beside the exports: every row with its state, when it was verified and by whom.)"),
    N_(R"(SETTINGS
The "Setting" button on every screen opens this help, the About page (version and build), the records and, where the tool keeps settings, the language and the operator's name that every record carries. Use Back to return; the screen underneath keeps working meanwhile.)"),
};

}  // namespace

// Only the environment's translator is taken. The page keeps a reference to it, so the environment
// must outlive the page.
std::shared_ptr<HelpViewController> HelpViewController::create(AppEnvironment& env) {
    return std::make_shared<HelpViewController>(env.translator);
}

HelpViewController::HelpViewController(const Translator& language)
    : ViewController(kKind), language_(language) {}

void HelpViewController::viewDidLoad() {
    ScreenModel& v = view();
    // The title and the text are translated once, here; nothing in this class sets them again, so
    // they keep the language in use at load.
    v.setTitle(language_.tr("帮助"));
    // Gray border colour but no width: no border is drawn.
    Element text = makeElement(kTextViewId, ElementKind::TextView, helpText(language_));
    // The point size is set on the element itself, while updateFonts separately applies the body
    // font to the same id.
    text.fontPointSize = 17;
    text.borderColour = Rgb{128, 128, 128};
    v.add(text);
}

void HelpViewController::updateFonts() {
    // kTextViewId is the only element this page adds, so it is the only id passed.
    view().setBodyFont({kTextViewId});
}

std::string HelpViewController::helpText(const Translator& language) {
    std::string text;
    for (const char* section : kSections) {
        // The separator goes before every section but the first, so two sections give "A\n\nB"
        // with no trailing blank line.
        if (!text.empty())
            text += "\n\n";
        // The entries are only marked with N_ where they are defined; the translation into the
        // given language happens here.
        text += language.tr(section);
    }
    return text;
}

}  // namespace amfield
