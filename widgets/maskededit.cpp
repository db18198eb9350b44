// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/maskededit.h"

#include <QValidator>
#include <algorithm>

namespace quorvix {
namespace {

// Judges the characters an edit adds, not the whole text: only the part of the proposed text that
// differs from the last text the edit held is new.
class CAddedCharsValidator : public QValidator {
 public:
  CAddedCharsValidator(CMaskedEdit* edit, const QString* accepted)
      : QValidator(edit), m_pEdit(edit), m_pAccepted(accepted) {}

  State validate(QString& input, int&) const override {
    return m_pEdit->IsAllowedChange(*m_pAccepted, input) ? Acceptable : Invalid;
  }

 private:
  CMaskedEdit* m_pEdit;
  const QString* m_pAccepted;
};

}  // namespace

CMaskedEdit::CMaskedEdit(QWidget* parent) : QLineEdit(parent) {
  // While a change is validated the edit already holds it; the text before it is kept here.
  connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { m_strAccepted = text; });
  setValidator(new CAddedCharsValidator(this, &m_strAccepted));
}

void CMaskedEdit::SetValidChars(const QString& chars) {
  m_strValidChars = chars;
}

bool CMaskedEdit::IsAllowedChange(const QString& before, const QString& after) const {
  if (m_strValidChars.isEmpty()) return true;
  // The common beginning and end of the two texts are kept text; what lies between in `after`
  // was typed, pasted or dropped.
  const qsizetype shorter = std::min(before.size(), after.size());
  qsizetype prefix = 0;
  while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
  qsizetype suffix = 0;
  while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
    ++suffix;
  for (qsizetype i = prefix; i < after.size() - suffix; ++i) {
    if (!m_strValidChars.contains(after[i])) return false;
  }
  return true;
}

}  // namespace quorvix
