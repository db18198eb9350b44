// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/wizards/registerpage.h"

#include <QEvent>
#include <QFocusEvent>
#include <algorithm>

#include "common/commfunc.h"
#include "common/langstring.h"
#include "common/regaccount.h"
#include "console/wizards/registerwizard.h"
#include "widgets/skinpictures.h"

namespace quorvix {
namespace {

// Field lengths the account service takes.
constexpr int kMaxName = 63;
constexpr int kMaxEmail = 254;
constexpr int kMaxPassword = 64;
// The edits' and boxes' width, in dialog units.
constexpr int kFieldDlu = 150;

// The account calls take UTF-16 standard strings.
std::u16string Text16(const QString& text) {
  return text.toStdU16String();
}

}  // namespace

// The page builds both forms: edits for a new account and selectable plain labels ("Shown") for an
// existing account's profile. Relayout decides which of them is visible.
CRegisterPage::CRegisterPage(CRegisterWizard& wizard) : CBasePropPage(kTemplateId), m_wizard(wizard) {
  m_pIntro = MakeLabel(IDC_INTRO);
  m_pIntro->setWordWrap(true);
  m_pFirstNameLabel = MakeLabel(IDC_FIRST_NAME_LABEL);
  m_pFirstName = MakeEdit(IDC_FIRST_NAME, false);
  m_pFirstName->setMaxLength(kMaxName);
  m_pFirstNameShown = MakeLabel(IDC_FIRST_NAME_SHOWN, true);
  m_pLastNameLabel = MakeLabel(IDC_LAST_NAME_LABEL);
  m_pLastName = MakeEdit(IDC_LAST_NAME, false);
  m_pLastName->setMaxLength(kMaxName);
  m_pLastNameShown = MakeLabel(IDC_LAST_NAME_SHOWN, true);
  m_pEmailLabel = MakeLabel(IDC_EMAIL_LABEL);
  m_pEmail = MakeEdit(IDC_EMAIL, false);
  m_pEmail->setMaxLength(kMaxEmail);
  m_pEmailShown = MakeLabel(IDC_EMAIL_SHOWN, true);
  m_pPasswordLabel = MakeLabel(IDC_PASSWORD_LABEL);
  m_pPwd = MakeEdit(IDC_PASSWORD, true);
  m_pConfirmLabel = MakeLabel(IDC_CONFIRM_LABEL);
  m_pPwdConfirm = MakeEdit(IDC_CONFIRM, true);
  m_pCountryLabel = MakeLabel(IDC_COUNTRY_LABEL);
  m_pCountry = new QComboBox(this);
  SetDlgCtrlID(m_pCountry, IDC_COUNTRY);
  m_pUseLabel = MakeLabel(IDC_USE_LABEL);
  m_pUse = new QComboBox(this);
  SetDlgCtrlID(m_pUse, IDC_USE);
  m_pNews = new QCheckBox(this);
  SetDlgCtrlID(m_pNews, IDC_NEWS);
  m_pFirstNameLabel->setBuddy(m_pFirstName);
  m_pLastNameLabel->setBuddy(m_pLastName);
  m_pEmailLabel->setBuddy(m_pEmail);
  m_pPasswordLabel->setBuddy(m_pPwd);
  m_pConfirmLabel->setBuddy(m_pPwdConfirm);
  m_pCountryLabel->setBuddy(m_pCountry);
  m_pUseLabel->setBuddy(m_pUse);

  // The two marks: the warning picture in every state, hidden until a field has a problem.
  const int warning = GetCurrentSkinImageId(kSlotWarning);
  // The e-mail and confirmation marks use one warning picture for all four button states. They
  // take no focus and start hidden.
  for (CBaseButton** mark : {&m_pEmailMark, &m_pConfirmMark}) {
    *mark = new CBaseButton(this);
    (*mark)->SetButtonImages(warning, warning, warning, warning);
    (*mark)->SetDrawBorder(false);
    (*mark)->SetDrawFocus(false);
    (*mark)->setFocusPolicy(Qt::NoFocus);
    (*mark)->resize((*mark)->sizeHint());
    (*mark)->hide();
  }
  SetDlgCtrlID(m_pEmailMark, IDC_EMAIL_MARK);
  SetDlgCtrlID(m_pConfirmMark, IDC_CONFIRM_MARK);
  // A click on a mark shows its hint again.
  connect(m_pEmailMark, &QPushButton::clicked, this, [this] { m_pEmailHint->ShowPopup(0, 0, m_pEmail); });
  connect(m_pConfirmMark, &QPushButton::clicked, this,
          [this] { m_pPasswordHint->ShowPopup(0, 0, m_pPwdConfirm); });

  // The hints exist before any mark can be clicked, so the click handlers above always find them.
  m_pPasswordHint = std::make_unique<CPopupText>(QPoint(0, 0), this);
  m_pEmailHint = std::make_unique<CPopupText>(QPoint(0, 0), this);

  m_pWait = new CWaitMark(this);
  // The wait mark follows the portal worker's busy state.
  m_pWait->Follow(&wizard.GetPortal());
  SetTexts();

  // The tab order follows the rows.
  setTabOrder(m_pFirstName, m_pLastName);
  setTabOrder(m_pLastName, m_pEmail);
  setTabOrder(m_pEmail, m_pPwd);
  setTabOrder(m_pPwd, m_pPwdConfirm);
  setTabOrder(m_pPwdConfirm, m_pCountry);
  setTabOrder(m_pCountry, m_pUse);
  setTabOrder(m_pUse, m_pNews);

  // The event filter catches the e-mail field's focus-out to run CheckEmail.
  m_pEmail->installEventFilter(this);
  // textEdited fires for typing but not for setText. So only a real edit sets m_bEmailEdited,
  // which lets a failed check pop its hint once.
  connect(m_pEmail, &QLineEdit::textEdited, this, [this] {
    m_bEmailEdited = true;
    m_pEmailHint->HidePopup();
  });
  connect(m_pPwdConfirm, &QLineEdit::textChanged, this, &CRegisterPage::OnConfirmChanged);
  // A password changed after it was repeated is compared again, so the mark never says "same"
  // for two passwords that differ.
  connect(m_pPwd, &QLineEdit::textChanged, this, [this] {
    // The compare runs again only when the confirmation has text or a mismatch is showing. Typing
    // the first password alone, with an empty confirmation, raises no mark.
    if (!m_pPwdConfirm->text().isEmpty() || m_bPwdMismatch) OnConfirmChanged();
  });
  for (QLineEdit* edit : {m_pFirstName, m_pLastName, m_pEmail, m_pPwd, m_pPwdConfirm})
    connect(edit, &QLineEdit::textChanged, this, &CRegisterPage::UpdateWizardButtons);
  // A change in the worker's busy state refreshes Back and Finish, but only while this page is
  // shown.
  connect(&wizard.GetPortal(), &CPortalWorker::busyChanged, this, [this] {
    if (GetSheet() && GetSheet()->GetActivePage() == this) UpdateWizardButtons();
  });
}

CRegisterPage::~CRegisterPage() = default;

QLineEdit* CRegisterPage::MakeEdit(int id, bool password) {
  auto* edit = new QLineEdit(this);
  SetDlgCtrlID(edit, id);
  if (password) {
    edit->setEchoMode(QLineEdit::Password);
    // Password edits are also capped at the service's password length.
    edit->setMaxLength(kMaxPassword);
  }
  return edit;
}

QLabel* CRegisterPage::MakeLabel(int id, bool shown) {
  auto* label = new QLabel(this);
  SetDlgCtrlID(label, id);
  // Texts of the account come from the server: shown as they are, never as markup.
  label->setTextFormat(Qt::PlainText);
  // The "Shown" labels hold an existing account's values; they can be selected with the mouse but
  // not edited.
  if (shown) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

void CRegisterPage::SetTexts() {
  m_pIntro->setText(LoadLangString(textid::kRegProfileIntro));
  const struct {
    QLabel* label;
    QWidget* field;
    int textId;
  } rows[] = {
      {m_pFirstNameLabel, m_pFirstName, textid::kRegFirstName},
      {m_pLastNameLabel, m_pLastName, textid::kRegLastName},
      {m_pEmailLabel, m_pEmail, textid::kRegEmail},
      {m_pPasswordLabel, m_pPwd, textid::kRegPassword},
      {m_pConfirmLabel, m_pPwdConfirm, textid::kRegConfirmPassword},
      {m_pCountryLabel, m_pCountry, textid::kRegCountry},
      {m_pUseLabel, m_pUse, textid::kRegUse},
  };
  // Each row's label text also becomes its field's accessible name, so a screen reader names the
  // field like its label.
  for (const auto& row : rows) {
    row.label->setText(LoadLangString(row.textId));
    row.field->setAccessibleName(row.label->text());
  }
  m_pFirstNameShown->setAccessibleName(m_pFirstNameLabel->text());
  m_pLastNameShown->setAccessibleName(m_pLastNameLabel->text());
  m_pEmailShown->setAccessibleName(m_pEmailLabel->text());
  m_pNews->setText(LoadLangString(textid::kRegNews));
  m_pPasswordHint->SetText(LoadLangString(textid::kPasswordMismatch));
  // Each mark's accessible name is its hint's text.
  m_pConfirmMark->setAccessibleName(m_pPasswordHint->GetText());
  m_pEmailHint->SetText(LoadLangString(textid::kEmailFormatInvalid));
  m_pEmailMark->setAccessibleName(m_pEmailHint->GetText());
}

bool CRegisterPage::OnInitDialog() {
  // The lists are requested once here; the answer carries the read flag and the two text lists.
  SetTexts();
  // The lists in the account's language, once; the worker answers after the portal login.
  m_wizard.GetPortal()
      .Post<std::pair<bool, std::pair<std::vector<std::u16string>, std::vector<std::u16string>>>>(
          this,
          [](CCtrlCgi& cgi) {
            std::vector<std::u16string> countries, uses;
            const bool ok = ReadRegLists(cgi, countries, uses);
            return std::make_pair(ok, std::make_pair(std::move(countries), std::move(uses)));
          },
          [this](auto result) { OnListsRead(result.first, result.second.first, result.second.second); });
  return true;
}

void CRegisterPage::OnListsRead(bool ok, const std::vector<std::u16string>& countries,
                                const std::vector<std::u16string>& uses) {
  // An unreachable server leaves both boxes empty.
  m_bListsRead = ok;
  // When the read fails the boxes keep what they had, which is nothing on first use.
  if (!ok) return;
  const auto fill = [](QComboBox* box, const std::vector<std::u16string>& texts) {
    box->clear();
    for (std::size_t i = 0; i < texts.size(); ++i)
      box->addItem(QString::fromStdU16String(texts[i]), static_cast<int>(i + 1));
    box->setCurrentIndex(box->count() > 0 ? 0 : -1);
  };
  fill(m_pCountry, countries);
  fill(m_pUse, uses);
  // A profile read before the lists arrived left its country in m_nProfileCountry; it is selected
  // here, once both are present.
  if (IsExistingAccount() && m_nProfileCountry > 0) SelectCountry(m_nProfileCountry);
  UpdateWizardButtons();
}

bool CRegisterPage::IsExistingAccount() const {
  return m_wizard.GetAccountChoice() == 1;
}

// Each visit starts over: marks and hints hidden, e-mail and both passwords emptied, problem flags
// cleared and the profile texts removed.
bool CRegisterPage::OnSetActive() {
  m_pEmailMark->hide();
  m_pConfirmMark->hide();
  m_pEmailHint->HidePopup();
  m_pPasswordHint->HidePopup();
  m_pEmail->clear();
  WipePasswords();
  // The cleared fields have no problem to show.
  m_bEmailInvalid = false;
  m_bPwdMismatch = false;
  m_bEmailEdited = false;
  m_nEmailCheckDone = m_nEmailCheck;
  m_pFirstNameShown->clear();
  m_pLastNameShown->clear();
  m_pEmailShown->clear();
  m_nProfileCountry = 0;
  if (m_pUse->count() > 0) m_pUse->setCurrentIndex(0);
  if (IsExistingAccount()) {
    // The account's profile; its country is selected once the lists are there too.
    T_REG_INFO info;
    info.strEmail = Text16(m_wizard.GetLoginPage().GetIdEmail());
    info.strPassword = Text16(m_wizard.GetLoginPage().GetIdPassword());
    // Only the newest profile request is applied. If the page is entered twice, the first answer
    // (request 1) is dropped once m_nProfileRequest is 2.
    const int request = ++m_nProfileRequest;
    m_wizard.GetPortal().Post<std::pair<bool, T_REG_INFO>>(
        this,
        [info](CCtrlCgi& cgi) mutable {
          const bool ok = cgi.GetRegInfo(info) == 1;
          WipeRegPassword(info);
          return std::make_pair(ok, std::move(info));
        },
        [this, request](std::pair<bool, T_REG_INFO> result) {
          if (request == m_nProfileRequest) OnProfileRead(result.first, result.second);
        });
    WipeRegPassword(info);
  } else {
    ++m_nProfileRequest;  // a profile still on its way belongs to the other choice
    m_nUserId = -1;
    if (m_pCountry->count() > 0) m_pCountry->setCurrentIndex(0);
    // A new account starts with the news box ticked.
    m_pNews->setChecked(true);
  }
  Relayout();
  return true;
}

void CRegisterPage::OnProfileRead(bool ok, const T_REG_INFO& info) {
  if (!ok) return;  // the statics stay empty; Finish then fails with its message
  m_pEmailShown->setText(QString::fromStdU16String(info.strEmail));
  m_pFirstNameShown->setText(QString::fromStdU16String(info.strFirstName));
  m_pLastNameShown->setText(QString::fromStdU16String(info.strLastName));
  m_nUserId = info.nUserId;
  m_nProfileCountry = info.nCountry;
  // SelectCountry has no effect if the lists have not arrived yet; OnListsRead selects
  // m_nProfileCountry later.
  SelectCountry(info.nCountry);
  if (m_pUse->count() > 0) m_pUse->setCurrentIndex(0);
  m_pNews->setChecked(info.nNewsSubscribe != 0);
}

void CRegisterPage::SelectCountry(int country) {
  const int row = m_pCountry->findData(country);
  // A code not found in the list leaves the current selection as it is.
  if (row >= 0) m_pCountry->setCurrentIndex(row);
}

bool CRegisterPage::OnKillActive() {
  // The hints are popups and would stay on screen over the next page.
  m_pEmailHint->HidePopup();
  m_pPasswordHint->HidePopup();
  return true;
}

bool CRegisterPage::OnQueryCancel() {
  return ConfirmQuitRegistration(this);
}

bool CRegisterPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_pEmail && event->type() == QEvent::FocusOut) {
    // Only a focus that moves elsewhere in the wizard: a message box or another window coming
    // to the front is not leaving the field.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // The check is also skipped while the page is hidden or a Finish is running.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && isVisible() &&
        !m_bFinishing)
      CheckEmail();
  }
  return CBasePropPage::eventFilter(watched, event);
}

void CRegisterPage::CheckEmail() {
  const QString email = m_pEmail->text();
  // The format is checked locally first; a malformed address never goes to the server.
  if (!IsRegEmailFormat(Text16(email))) {
    // Raising the counter makes OnEmailChecked drop any answer still on its way for an earlier
    // text.
    m_nEmailCheckDone = ++m_nEmailCheck;  // an answer still on its way is for another text
    m_bEmailInvalid = true;
    ShowEmailProblem(textid::kEmailFormatInvalid);
    PopEmailHint();
    UpdateWizardButtons();
    return;
  }
  // A well-formed address is sent to the server, which says whether it is free; the request number
  // ties the answer to this text.
  const int request = ++m_nEmailCheck;
  const std::u16string address = Text16(email);
  m_wizard.GetPortal().Post<bool>(
      this, [address](CCtrlCgi& cgi) { return CheckRegEmail(cgi, address) == ERegEmail::kFree; },
      [this, request](bool free) { OnEmailChecked(request, free); });
}

void CRegisterPage::OnEmailChecked(int request, bool free) {
  // Stale answers are dropped. If check 3 is sent, then check 4, the answer to 3 arrives while
  // m_nEmailCheck is 4 and is ignored.
  if (request != m_nEmailCheck) return;
  m_nEmailCheckDone = request;
  if (free) {
    m_bEmailInvalid = false;
    m_pEmailMark->hide();
  } else {
    m_bEmailInvalid = true;
    ShowEmailProblem(textid::kEmailInUse);
  }
  PopEmailHint();
  UpdateWizardButtons();
}

void CRegisterPage::ShowEmailProblem(int textId) {
  // The hint's text and the mark's accessible name change together, so both name the same problem.
  m_pEmailHint->SetText(LoadLangString(textId));
  m_pEmailMark->setAccessibleName(m_pEmailHint->GetText());
  m_pEmailMark->show();
}

void CRegisterPage::PopEmailHint() {
  // Once per edit: only a failed check after the address was typed pops the hint up.
  if (m_bEmailEdited && m_bEmailInvalid) {
    m_bEmailEdited = false;
    m_pEmailHint->ShowPopup(kHintDelayMs, 0, m_pEmail);
  } else {
    m_pEmailHint->HidePopup();
  }
}

void CRegisterPage::OnConfirmChanged() {
  // The two passwords are compared as a whole on every change; any difference shows the mark and
  // pops the hint after kHintDelayMs.
  m_bPwdMismatch = m_pPwd->text() != m_pPwdConfirm->text();
  m_pConfirmMark->setVisible(m_bPwdMismatch);
  if (m_bPwdMismatch)
    m_pPasswordHint->ShowPopup(kHintDelayMs, 0, m_pPwdConfirm);
  else
    m_pPasswordHint->HidePopup();
  UpdateWizardButtons();
}

void CRegisterPage::OnWizardButtonsUpdated() {
  CBasePropSheet* sheet = GetSheet();
  if (!sheet) return;
  // Busy means the portal worker has a request running or a Finish is pending.
  const bool busy = m_wizard.GetPortal().IsBusy() || m_bFinishing;
  bool complete = true;
  // An existing account needs nothing typed, so only a new account must be complete. An address
  // whose server check is still pending does not block Finish; only a known problem does.
  if (!IsExistingAccount()) {
    complete = !m_bPwdMismatch && !m_bEmailInvalid && !m_pFirstName->text().isEmpty() &&
               !m_pLastName->text().isEmpty() && !m_pEmail->text().isEmpty() && !m_pPwd->text().isEmpty() &&
               !m_pPwdConfirm->text().isEmpty();
  }
  // While busy, Finish and Back are both disabled. The mask limits the change to these two
  // buttons.
  sheet->EnableWizardButtons((complete && !busy ? PSWIZB_FINISH : 0) | (busy ? 0 : PSWIZB_BACK),
                             PSWIZB_FINISH | PSWIZB_BACK);
}

// The return is always false, so the sheet never closes here; OnFinished ends the wizard once the
// service agrees. m_bFinishing turns away a second press while one request is running.
bool CRegisterPage::OnWizardFinish() {
  if (m_bFinishing) return false;
  T_REG_INFO info;
  // A box with no selection sends 0.
  info.nCountry = m_pCountry->currentIndex() >= 0 ? m_pCountry->currentData().toInt() : 0;
  info.nUse = m_pUse->currentIndex() >= 0 ? m_pUse->currentData().toInt() : 0;
  info.nNewsSubscribe = m_pNews->isChecked() ? 1 : 0;
  const bool existing = IsExistingAccount();
  // An existing account is updated by its user id only; a new one sends the typed name, address
  // and password.
  if (existing) {
    info.nUserId = m_nUserId;
  } else {
    info.strEmail = Text16(m_pEmail->text());
    info.strPassword = Text16(m_pPwd->text());
    info.strFirstName = Text16(m_pFirstName->text());
    info.strLastName = Text16(m_pLastName->text());
  }
  m_bFinishing = true;
  m_pEmailHint->HidePopup();
  m_pPasswordHint->HidePopup();
  UpdateWizardButtons();
  // The account service decides; the wizard ends when it said yes (OnFinished).
  m_wizard.GetPortal().Post<int>(
      this,
      [info, existing](CCtrlCgi& cgi) mutable {
        int result;
        // UpdateProfile's 1 maps to kDone and anything else to kRefused. A new account's result is
        // passed on as RegisterNewAccount returns it.
        if (existing)
          result = cgi.UpdateProfile(info) == 1 ? static_cast<int>(ERegResult::kDone)
                                                : static_cast<int>(ERegResult::kRefused);
        else
          result = static_cast<int>(RegisterNewAccount(cgi, info));
        WipeRegPassword(info);
        return result;
      },
      [this](int result) { OnFinished(result); });
  WipeRegPassword(info);
  return false;
}

void CRegisterPage::OnFinished(int result) {
  m_bFinishing = false;
  UpdateWizardButtons();
  // If the wizard is already closing, the result changes nothing on screen.
  if (m_wizard.IsClosing()) return;
  switch (static_cast<ERegResult>(result)) {
    case ERegResult::kDone:
      // kDone is the only case that ends the wizard.
      m_wizard.EndDialog(ID_WIZFINISH);
      return;
    case ERegResult::kBadEmail:
    case ERegResult::kEmailTaken:
      // Taken since it was checked (or never checked): the mark and its hint say so.
      m_bEmailInvalid = true;
      ShowEmailProblem(result == static_cast<int>(ERegResult::kBadEmail) ? textid::kEmailFormatInvalid
                                                                         : textid::kEmailInUse);
      // The hint pops at once, with no delay, because the user just pressed Finish.
      m_pEmailHint->ShowPopup(0, 0, m_pEmail);
      UpdateWizardButtons();
      return;
    case ERegResult::kRefused:
      ShowRegisterMessage(
          this, IsExistingAccount() ? textid::kUpdateProfileFailed : textid::kRegistrationFailed, false);
      return;
  }
}

void CRegisterPage::WipePasswords() {
  for (QLineEdit* edit : {m_pPwd, m_pPwdConfirm}) {
    // Blocking signals keeps the confirmation compare and the button update from running on the
    // NUL text and on the emptied field.
    const QSignalBlocker block(edit);
    // A NUL text of the same length overwrites the old characters before the field is cleared.
    edit->setText(QString(edit->text().size(), QChar(u'\0')));
    edit->clear();
  }
}

int CRegisterPage::LabelColumnWidth() const {
  int width = 0;
  for (const QLabel* label : {m_pFirstNameLabel, m_pLastNameLabel, m_pEmailLabel, m_pPasswordLabel,
                              m_pConfirmLabel, m_pCountryLabel, m_pUseLabel})
    width = std::max(width, label->fontMetrics().horizontalAdvance(label->text()));
  // The widest label's text plus 6 dialog units gives the column where the fields start.
  return width + DialogUnits().ToPixelsX(6);
}

QSize CRegisterPage::sizeHint() const {
  const CDialogUnits dlu = DialogUnits();
  const int markWidth = m_pEmailMark->sizeHint().width();
  // The width is at least 290 dialog units, or the label column plus the field and mark gap
  // (kFieldDlu + 4) plus the mark's width.
  const int width =
      std::max(dlu.ToPixelsX(290), LabelColumnWidth() + dlu.ToPixelsX(kFieldDlu + 4) + markWidth);
  const int intro = m_pIntro->heightForWidth(width);
  // Intro, seven rows (the new account's), the news row, the wait mark.
  const int height =
      intro + dlu.ToPixelsY(kBoxLiftDlu + 6) + 8 * dlu.ToPixelsY(kRowDlu) + m_pWait->sizeHint().height();
  return {width, height};
}

void CRegisterPage::resizeEvent(QResizeEvent* event) {
  CBasePropPage::resizeEvent(event);
  Relayout();
}

void CRegisterPage::Relayout() {
  const CDialogUnits dlu = DialogUnits();
  const bool existing = IsExistingAccount();
  const int r = dlu.ToPixelsY(kRowDlu);
  const int lift = dlu.ToPixelsY(kBoxLiftDlu);
  const int x = LabelColumnWidth();
  const int fieldWidth = dlu.ToPixelsX(kFieldDlu);
  const int markGap = dlu.ToPixelsX(4);

  const int introHeight = m_pIntro->heightForWidth(width());
  m_pIntro->setGeometry(0, 0, width(), introHeight);
  // The fields are lifted by lift above their labels' line, so the first row is moved down by that
  // much plus 6 dialog units.
  const int first = introHeight + lift + dlu.ToPixelsY(6);
  // t: the top of the e-mail row; a new account's two password rows come under it.
  const int t = first + 2 * r;
  // For an existing account h is 0, so Country, Use and News move up into the password rows'
  // place. With row height r, a new account has Country at first+5r; an existing one has it at
  // first+3r.
  const int h = existing ? 0 : 2 * r;

  const auto place = [&](QLabel* label, QWidget* field, int y) {
    const int labelHeight = label->sizeHint().height();
    label->setGeometry(0, y, x, labelHeight);
    if (field) field->setGeometry(x, y - lift, fieldWidth, field->sizeHint().height());
  };
  place(m_pFirstNameLabel, m_pFirstName, first);
  place(m_pLastNameLabel, m_pLastName, first + r);
  place(m_pEmailLabel, m_pEmail, t);
  place(m_pPasswordLabel, m_pPwd, t + r);
  place(m_pConfirmLabel, m_pPwdConfirm, t + 2 * r);
  // Both password rows are placed even for an existing account; the visibility loop below then
  // hides them.
  place(m_pCountryLabel, m_pCountry, t + h + r);
  place(m_pUseLabel, m_pUse, t + h + 2 * r);
  // An account's own texts sit where its fields would, on the line of their labels.
  const std::pair<QLabel*, const QLabel*> shown[] = {{m_pFirstNameShown, m_pFirstNameLabel},
                                                     {m_pLastNameShown, m_pLastNameLabel},
                                                     {m_pEmailShown, m_pEmailLabel}};
  // Each shown text takes its label's top and height and fills the rest of the width.
  for (const auto& [text, label] : shown) text->setGeometry(x, label->y(), width() - x, label->height());
  m_pNews->setGeometry(0, t + h + 3 * r, width(), m_pNews->sizeHint().height());
  const auto placeMark = [&](CBaseButton* mark, const QLineEdit* edit) {
    const QSize size = mark->sizeHint();
    // Each mark sits markGap right of its edit and is centred on the edit's height.
    mark->setGeometry(edit->geometry().right() + 1 + markGap,
                      edit->y() + (edit->height() - size.height()) / 2, size.width(), size.height());
  };
  placeMark(m_pEmailMark, m_pEmail);
  placeMark(m_pConfirmMark, m_pPwdConfirm);
  const QSize waitSize = m_pWait->sizeHint();
  // The wait mark sits along the page's bottom edge.
  m_pWait->setGeometry(0, height() - waitSize.height(), width(), waitSize.height());

  // An existing account shows its name and address; a new one the fields to type them in.
  for (QWidget* w : std::initializer_list<QWidget*>{m_pFirstNameShown, m_pLastNameShown, m_pEmailShown})
    w->setVisible(existing);
  for (QWidget* w : std::initializer_list<QWidget*>{m_pFirstName, m_pLastName, m_pEmail, m_pPwd,
                                                    m_pPwdConfirm, m_pPasswordLabel, m_pConfirmLabel})
    w->setVisible(!existing);
  // An existing account has no typed fields, so neither mark may show.
  if (existing) {
    m_pEmailMark->hide();
    m_pConfirmMark->hide();
  }
}

}  // namespace quorvix
