// A document bound to the toy plug-ins (tests/engine/toy) with every
// message and question recorded, and a way to answer the next modal dialog
// that a command opens.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "document/document.h"
#include "base/recording_platform.h"

namespace kestrel::test {

inline constexpr int kToyA = 1;        // "Toy two-level (A)": types "Two-level", "Single"
inline constexpr int kToyB = 2;        // one more model parameter than toy A
inline constexpr int kToyMissing = 4;  // its library file does not exist

class DialogTest : public ::testing::Test {
 protected:
  RecordingPlatform host;
  std::unique_ptr<CKestrelDoc> doc;

  void SetUp() override {
    doc = std::make_unique<CKestrelDoc>(host.platform(), KESTREL_TOY_INI);
    ASSERT_TRUE(doc->HasModel()) << KESTREL_TOY_INI;
  }

  // Messages shown so far, joined, for "contains" checks.
  std::string MessageTexts() const {
    std::string all;
    for (const RecordedMessage &m : host.messages.messages) all += m.text + "\n";
    return all;
  }

  // Calculates and assigns the first n sticks, each at its own position.
  void AssignLines(int n) {
    ASSERT_TRUE(doc->Calculate());
    ASSERT_GE(doc->nTransitions, n);
    for (int i = 0; i < n; ++i) {
      const CTransition &t = doc->transitions[static_cast<std::size_t>(i)];
      doc->AddAssignment(doc->BuildAssignment(t), false);
      doc->SetMeasuredFrequency(t.frequency + 0.01 * (i + 1));
    }
    ASSERT_EQ(doc->activeAssignments.size(), static_cast<std::size_t>(n));
  }
};

// Runs `act` on the next modal dialog as soon as it is shown, then closes it
// with OK (accept true) or Cancel.
inline void OnNextModal(std::function<void(QDialog *)> act, bool accept) {
  QTimer::singleShot(0, [act = std::move(act), accept] {
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr) << "no modal dialog is open";
    if (act) act(dialog);
    if (accept)
      dialog->accept();
    else
      dialog->reject();
  });
}

}  // namespace kestrel::test
