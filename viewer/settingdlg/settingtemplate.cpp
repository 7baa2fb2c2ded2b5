// Template 115 made in code: every control at its place in dialog units of
// the dialog's 8-point sans face.
#include "settingtemplate.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "settingids.h"
#include "settingsrules.h"

namespace {

// Decides which control a row makes. RADIO_FIRST makes a radio with wxRB_GROUP, which opens a new
// group, and the button is handed back through noneRadios; the RADIO rows placed after it in the
// table form that group. BAR rows are made by the caller's makeBar, which receives only an id and
// a position.
enum eKind { GROUP, TEXT, CHECK, RADIO, RADIO_FIRST, SLIDER, LIST, EDIT, BUTTON, BAR };

// One row of the table: everything CreateSettingTemplate needs to make a control, with its place
// given in dialog units rather than pixels.
struct tControl {
  int id;
  eKind kind;
  // These are turned into pixels by the pane's ConvertDialogToPixels, so they scale with the
  // pane's font. Checks, radios, lists and edits use only w and leave their height to the control.
  // BAR rows ignore both sizes, which is why they carry 0.
  int x, y, w, h;  // dialog units
  // Read as UTF-8 and used as the control's label or first value; lists ignore it, and most rows
  // leave it empty.
  const char* text;
  // A hidden control is hidden right after it is made, but it still exists and can still be found
  // by its id.
  bool hidden;
};

// Visible groups: the left column from top to bottom, then the right column.
// Each radio group starts with its hidden "none checked" button (id 0 here).
const tControl kTemplate[] = {
    // storage
    {IDC_STORAGE_GROUP, GROUP, 7, 4, 335, 106, "", false},
    {0, RADIO_FIRST, 0, 0, 1, 1, "", true},
    {IDC_RADIO_SPLIT0, RADIO, 15, 17, 78, 10, "", false},
    {IDC_RADIO_SPLIT1, RADIO, 95, 17, 78, 10, "", false},
    {IDC_RADIO_SPLIT2, RADIO, 175, 17, 78, 10, "", false},
    {IDC_RADIO_SPLIT3, RADIO, 255, 17, 80, 10, "", false},
    {IDC_CAP_DRIVING, TEXT, 15, 34, 78, 9, "", false},
    {IDC_PCT_DRIVING, TEXT, 95, 34, 22, 9, "", false},
    {IDC_BAR_DRIVING, BAR, 120, 34, 0, 0, "", false},
    {IDC_CAP_EVENT, TEXT, 15, 48, 78, 9, "", false},
    {IDC_PCT_EVENT, TEXT, 95, 48, 22, 9, "", false},
    {IDC_BAR_EVENT, BAR, 120, 48, 0, 0, "", false},
    {IDC_CAP_PARKING, TEXT, 15, 62, 78, 9, "", false},
    {IDC_PCT_PARKING, TEXT, 95, 62, 22, 9, "", false},
    {IDC_BAR_PARKING, BAR, 120, 62, 0, 0, "", false},
    {IDC_CAP_MANUAL, TEXT, 15, 76, 78, 9, "", false},
    {IDC_PCT_MANUAL, TEXT, 95, 76, 22, 9, "", false},
    {IDC_BAR_MANUAL, BAR, 120, 76, 0, 0, "", false},
    {IDC_CAP_STORAGE_SIZE, TEXT, 15, 92, 78, 9, "", false},
    {IDC_STORAGE_SIZE, TEXT, 95, 92, 90, 9, "", false},

    // settings
    {IDC_SETTINGS_GROUP, GROUP, 7, 114, 335, 108, "", false},
    {IDC_CHECK_MIC, CHECK, 15, 127, 78, 10, "", false},
    {IDC_CHECK_VOICE, CHECK, 95, 127, 78, 10, "", false},
    {IDC_CHECK_EFFECT, CHECK, 175, 127, 78, 10, "", false},
    {IDC_CHECK_SPEAKER, CHECK, 255, 127, 84, 10, "", false},
    {IDC_CAP_VOLUME, TEXT, 15, 148, 78, 9, "", false},
    {IDC_CAP_VOLUME_MIN, TEXT, 95, 148, 26, 9, "", false},
    {IDC_SLIDER_VOLUME, SLIDER, 122, 141, 160, 22, "", false},
    {IDC_CAP_VOLUME_MAX, TEXT, 286, 148, 50, 9, "", false},
    {IDC_CAP_EVENT_SENS, TEXT, 15, 172, 78, 9, "", false},
    {IDC_CAP_EVENT_OFF, TEXT, 95, 172, 26, 9, "", false},
    {IDC_SLIDER_EVENT, SLIDER, 122, 165, 160, 22, "", false},
    {IDC_CAP_EVENT_HIGH, TEXT, 286, 172, 50, 9, "", false},
    {IDC_CAP_MOTION_SENS, TEXT, 15, 196, 78, 9, "", false},
    {IDC_CAP_MOTION_LOW, TEXT, 95, 196, 26, 9, "", false},
    {IDC_SLIDER_MOTION, SLIDER, 122, 189, 160, 22, "", false},
    {IDC_CAP_MOTION_HIGH, TEXT, 286, 196, 50, 9, "", false},

    // driver assistance
    {IDC_ADAS_GROUP, GROUP, 7, 226, 335, 46, "", false},
    {IDC_CHECK_LDWS, CHECK, 15, 239, 105, 10, "", false},
    {IDC_CHECK_FVSA, CHECK, 122, 239, 105, 10, "", false},
    {IDC_CHECK_SAFE_DRIVE, CHECK, 229, 239, 108, 10, "", false},
    {IDC_CHECK_ADAS_ALARM, CHECK, 15, 255, 105, 10, "", false},
    {IDC_CHECK_TLDS, CHECK, 122, 255, 105, 10, "", false},

    // lane departure sensitivity
    {IDC_LANE_GROUP, GROUP, 7, 276, 335, 78, "", false},
    {IDC_CAP_LANE_LOW, TEXT, 122, 288, 50, 9, "", false},
    {IDC_CAP_LANE_HIGH, TEXT, 250, 288, 32, 9, "", false},
    {IDC_CAP_LANE_LEFT, TEXT, 15, 306, 100, 9, "", false},
    {IDC_SLIDER_LANE_LEFT, SLIDER, 122, 299, 160, 22, "", false},
    {IDC_CAP_LANE_RIGHT, TEXT, 15, 330, 100, 9, "", false},
    {IDC_SLIDER_LANE_RIGHT, SLIDER, 122, 323, 160, 22, "", false},

    // driving mode
    {IDC_DRIVE_GROUP, GROUP, 348, 4, 334, 30, "", false},
    {0, RADIO_FIRST, 0, 0, 1, 1, "", true},
    {IDC_RADIO_DRIVE_BASIC, RADIO, 356, 17, 100, 10, "", false},
    {IDC_RADIO_DRIVE_LAPSE, RADIO, 460, 17, 100, 10, "", false},

    // parking mode
    {IDC_PARKING_GROUP, GROUP, 348, 38, 334, 44, "", false},
    {0, RADIO_FIRST, 0, 0, 1, 1, "", true},
    {IDC_RADIO_PARK_MOTION, RADIO, 356, 51, 100, 10, "", false},
    {IDC_RADIO_PARK_LAPSE, RADIO, 460, 51, 100, 10, "", false},
    {IDC_RADIO_PARK_SAVING, RADIO, 564, 51, 110, 10, "", false},
    {IDC_RADIO_PARK_OFF, RADIO, 356, 66, 200, 10, "", false},

    // other settings
    {IDC_OTHER_GROUP, GROUP, 348, 86, 334, 206, "", false},
    {IDC_CAP_ZONE, TEXT, 356, 101, 100, 9, "", false},
    {IDC_LIST_ZONE, LIST, 460, 96, 120, 16, "", false},
    {IDC_CAP_VOLTAGE, TEXT, 356, 122, 100, 9, "", false},
    {IDC_LIST_VOLTAGE, LIST, 460, 117, 120, 16, "", false},
    {IDC_VOLTAGE_WARNING, TEXT, 356, 139, 320, 9, "", false},
    {IDC_CAP_LCD_OFF, TEXT, 356, 156, 100, 9, "", false},
    {IDC_LIST_LCD_OFF, LIST, 460, 151, 120, 16, "", false},
    {IDC_CAP_QUALITY, TEXT, 356, 177, 100, 9, "", false},
    {IDC_LIST_QUALITY, LIST, 460, 172, 120, 16, "", false},
    {IDC_CAP_REC_TIME, TEXT, 356, 198, 100, 9, "", false},
    {IDC_LIST_REC_TIME, LIST, 460, 193, 120, 16, "", false},
    {IDC_CAP_FLIP, TEXT, 356, 219, 100, 9, "", true},
    {IDC_LIST_FLIP, LIST, 460, 214, 120, 16, "", true},
    {IDC_CAP_SYNC, TEXT, 356, 238, 100, 9, "", false},
    {IDC_CHECK_SYNC, CHECK, 460, 237, 12, 10, "", false},
    {IDC_LIST_YEAR, LIST, 356, 249, 62, 16, "", false},
    {IDC_UNIT_YEAR, TEXT, 420, 254, 34, 9, "", false},
    {IDC_LIST_MONTH, LIST, 456, 249, 62, 16, "", false},
    {IDC_UNIT_MONTH, TEXT, 520, 254, 34, 9, "", false},
    {IDC_LIST_DAY, LIST, 556, 249, 62, 16, "", false},
    {IDC_UNIT_DAY, TEXT, 620, 254, 34, 9, "", false},
    {IDC_LIST_HOUR, LIST, 356, 270, 62, 16, "", false},
    {IDC_UNIT_HOUR, TEXT, 420, 275, 34, 9, "", false},
    {IDC_LIST_MINUTE, LIST, 456, 270, 62, 16, "", false},
    {IDC_UNIT_MINUTE, TEXT, 520, 275, 34, 9, "", false},
    {IDC_LIST_SECOND, LIST, 556, 270, 62, 16, "", false},
    {IDC_UNIT_SECOND, TEXT, 620, 275, 34, 9, "", false},

    // Wi-Fi
    {IDC_WIFI_GROUP, GROUP, 348, 296, 334, 72, "WIFI", false},
    {IDC_CAP_SSID, TEXT, 356, 311, 60, 9, " SSID", false},
    {IDC_EDIT_SSID, EDIT, 420, 307, 130, 14, "", false},
    {IDC_CAP_PASSWORD, TEXT, 356, 330, 60, 9, "", false},
    {IDC_EDIT_PASSWORD, EDIT, 420, 326, 130, 14, "", false},
    {IDC_WIFI_NOTE_LENGTH, TEXT, 356, 345, 320, 9, "", false},
    {IDC_WIFI_NOTE_CHARS, TEXT, 356, 356, 320, 9, "", false},

    // version
    {IDC_VERSION_GROUP, GROUP, 348, 372, 334, 44, "", false},
    {IDC_CAP_VIEWER_VERSION, TEXT, 356, 386, 70, 9, "", false},
    {IDC_VIEWER_VERSION, TEXT, 428, 386, 84, 9, "", false},
    {IDC_CAP_MODEL, TEXT, 516, 386, 60, 9, "", false},
    {IDC_MODEL, TEXT, 578, 386, 100, 9, "", false},
    {IDC_CAP_DB_VERSION, TEXT, 356, 401, 70, 9, "", false},
    {IDC_DB_VERSION, TEXT, 428, 401, 84, 9, "", false},
    {IDC_CAP_FIRMWARE, TEXT, 516, 401, 60, 9, "", false},
    {IDC_FIRMWARE, TEXT, 578, 401, 100, 9, "", false},

    {IDC_BUTTON_RESET, BUTTON, 520, 426, 78, 20, "", false},
    {IDC_BUTTON_SAVE, BUTTON, 604, 426, 78, 20, "", false},

    // hidden controls
    {IDC_CAP_BRIGHTNESS, TEXT, 15, 364, 60, 9, "", true},
    {IDC_LIST_BRIGHTNESS, LIST, 80, 362, 80, 16, "", true},
    {IDC_CHECK_782, CHECK, 170, 364, 60, 10, "", true},
    {IDC_CAP_LANGUAGE, TEXT, 15, 382, 60, 9, "", true},
    {IDC_LIST_LANGUAGE, LIST, 80, 380, 80, 16, "", true},
    {IDC_CAP_SUMMER, TEXT, 15, 400, 60, 9, "", true},
    {IDC_CHECK_SUMMER_ON, CHECK, 80, 400, 40, 10, "", true},
    {IDC_CHECK_SUMMER_OFF, CHECK, 125, 400, 40, 10, "", true},
    {IDC_CAP_SPEED, TEXT, 15, 414, 60, 9, "", true},
    {IDC_CHECK_KMH, CHECK, 80, 414, 40, 10, " Km/h", true},
    {IDC_CHECK_MPH, CHECK, 125, 414, 40, 10, " mph", true},
    {IDC_CHECK_REC_OFF, CHECK, 15, 428, 30, 10, "Off", true},
    {IDC_CHECK_REC_6H, CHECK, 50, 428, 30, 10, "6H", true},
    {IDC_CHECK_REC_12H, CHECK, 85, 428, 30, 10, "12H", true},
    {IDC_CHECK_REC_24H, CHECK, 120, 428, 30, 10, "24H", true},
    {IDC_CHECK_REC_48H, CHECK, 155, 428, 30, 10, "48H", true},
    {IDC_SLIDER_MIC_VOLUME, SLIDER, 200, 362, 120, 22, "", true},
    {IDC_CAP_SSID2, TEXT, 200, 388, 30, 9, " SSID", true},
    {IDC_EDIT_SSID2, EDIT, 232, 386, 40, 14, "", true},
    {IDC_CAP_PASSWORD2, TEXT, 276, 388, 20, 9, "", true},
    {IDC_EDIT_PASSWORD2, EDIT, 298, 386, 40, 14, "", true},
    {IDC_CAP_SSID3, TEXT, 200, 404, 30, 9, " SSID", true},
    {IDC_EDIT_SSID3, EDIT, 232, 402, 40, 14, "", true},
    {IDC_CAP_PASSWORD3, TEXT, 276, 404, 20, 9, "", true},
    {IDC_EDIT_PASSWORD3, EDIT, 298, 402, 40, 14, "", true},
    {IDC_CAP_SSID4, TEXT, 200, 420, 30, 9, " SSID", true},
    {IDC_EDIT_SSID4, EDIT, 232, 418, 40, 14, "", true},
    {IDC_CAP_PASSWORD4, TEXT, 276, 420, 20, 9, "", true},
    {IDC_EDIT_PASSWORD4, EDIT, 298, 418, 40, 14, "", true},
    {IDC_CAP_CLOCK_SCREEN, TEXT, 15, 442, 40, 9, "", true},
    {IDC_CAP_611, TEXT, 60, 442, 40, 9, "", true},
    {IDC_CAP_471, TEXT, 105, 442, 20, 9, "", true},
    {IDC_CAP_473, TEXT, 130, 442, 20, 9, "", true},
    {IDC_CAP_550, TEXT, 155, 442, 20, 9, "", true},
    {IDC_CAP_551, TEXT, 180, 442, 20, 9, "", true},
    {IDC_CAP_558, TEXT, 205, 442, 20, 9, "", true},
    {IDC_CAP_583, TEXT, 230, 442, 20, 9, "", true},
    {IDC_CAP_613, TEXT, 255, 442, 20, 9, "", true},
};

}  // namespace

// Walks the table once, in order, making each control a child of pane. The order matters because
// radio groups form from consecutive rows and siblings take their tab order from creation order.
// After the loop it fills the date and voltage lists and disables the date controls.
void CreateSettingTemplate(wxWindow* pane, std::vector<wxRadioButton*>* noneRadios,
                           const std::function<wxWindow*(int id, wxPoint pos)>& makeBar) {
  for (const tControl& c : kTemplate) {
    wxPoint pos = pane->ConvertDialogToPixels(wxPoint(c.x, c.y));
    wxSize size = pane->ConvertDialogToPixels(wxSize(c.w, c.h));
    wxString text = wxString::FromUTF8(c.text);
    // A row id of 0 (the hidden none-buttons) lets wx choose a fresh id, so those buttons never
    // share an IDC_ id with a visible control.
    int id = c.id ? c.id : wxID_ANY;
    wxWindow* w = nullptr;
    switch (c.kind) {
      case GROUP:
        w = new wxStaticBox(pane, id, text, pos, size);
        break;
      case TEXT:
        // wxST_NO_AUTORESIZE keeps the text at the template's size when its label is changed
        // later, instead of letting the control grow.
        w = new wxStaticText(pane, id, text, pos, size, wxST_NO_AUTORESIZE);
        break;
      case CHECK:
        w = new wxCheckBox(pane, id, text, pos, wxSize(size.x, -1));
        break;
      case RADIO_FIRST:
        // Opens a new radio group. A group has at most one checked button, so checking this hidden
        // button unchecks every visible one in its group; that is how "none checked" is shown.
        w = new wxRadioButton(pane, id, text, pos, wxSize(size.x, -1), wxRB_GROUP);
        // Pushed in table order, so the vector holds the storage split, driving mode and parking
        // mode buttons at 0, 1 and 2.
        noneRadios->push_back(static_cast<wxRadioButton*>(w));
        break;
      case RADIO:
        w = new wxRadioButton(pane, id, text, pos, wxSize(size.x, -1));
        break;
      case SLIDER:
        // Ticks on both sides: the style the slider set-up adds.
        w = new wxSlider(pane, id, 1, 1, 2, pos, size,
                         wxSL_HORIZONTAL | wxSL_AUTOTICKS | wxSL_BOTH);
        break;
      case LIST:
        // Lists start empty; of them, only the date and voltage lists are filled below.
        w = new wxChoice(pane, id, pos, wxSize(size.x, -1));
        break;
      case EDIT:
        w = new wxTextCtrl(pane, id, text, pos, wxSize(size.x, -1));
        break;
      case BUTTON:
        w = new wxButton(pane, id, text, pos, size);
        break;
      case BAR:
        // The caller decides the bar's class and size; the row's zero width and height are never
        // passed on.
        w = makeBar(id, pos);
        break;
    }
    // w stays null only when makeBar returns null, and the guard keeps such a missing bar from
    // being used.
    if (w && c.hidden) w->Hide();
  }
  // The list entries the template itself carries.
  auto fill = [pane](int id, int first, int last) {
    // Looks the list up among pane's children by id. Each id passed below belongs to a LIST row of
    // the table, so the cast matches the wxChoice made above.
    wxChoice* list = static_cast<wxChoice*>(pane->FindWindow(id));
    // Entries are the decimal numbers from first to last in order, so an entry's index is value −
    // first. For example, with first = 2021 the year 2025 is entry 4.
    for (int n = first; n <= last; ++n) list->Append(wxString::Format("%d", n));
  };
  // Ten years, 2021 through 2030; a year outside that range has no entry to select.
  fill(IDC_LIST_YEAR, 2021, 2030);
  fill(IDC_LIST_MONTH, 1, 12);
  // Always 31 days here; this function does not shorten the list to the month's real length.
  fill(IDC_LIST_DAY, 1, 31);
  // Hours run from 1 to 24, not 0 to 23. Entry n stands for hour n + 1, so hour 0 (for example
  // 00:30) matches no entry, and hour 24 is entry 23.
  fill(IDC_LIST_HOUR, 1, 24);
  fill(IDC_LIST_MINUTE, 0, 59);
  fill(IDC_LIST_SECOND, 0, 59);
  wxChoice* voltage = static_cast<wxChoice*>(pane->FindWindow(IDC_LIST_VOLTAGE));
  // Only the first five of the nine voltage entries, the count VoltageEntryCount gives without
  // hybrid support. Each entry's text comes straight from g_tVoltageEntries.
  for (int n = 0; n < 5; ++n) voltage->Append(g_tVoltageEntries[n].szText);
  // The date lists and their unit captions start disabled, which matches the sync check box,
  // created unchecked above.
  for (int id : {IDC_LIST_YEAR, IDC_LIST_MONTH, IDC_LIST_DAY, IDC_LIST_HOUR, IDC_LIST_MINUTE,
                 IDC_LIST_SECOND, IDC_UNIT_YEAR, IDC_UNIT_MONTH, IDC_UNIT_DAY, IDC_UNIT_HOUR,
                 IDC_UNIT_MINUTE, IDC_UNIT_SECOND})
    pane->FindWindow(id)->Disable();
}

// Counts the rows that carry a nonzero id, hidden rows included; the RADIO_FIRST rows, written
// with id 0, drop out.
int SettingTemplateControlCount() {
  int n = 0;
  for (const tControl& c : kTemplate)
    if (c.id) ++n;
  return n;
}
