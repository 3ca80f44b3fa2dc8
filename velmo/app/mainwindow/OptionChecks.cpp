// The Options menu's stored check items, made and kept from one table.
#include "velmo/app/mainwindow/OptionChecks.h"

#include "velmo/options/store/SettingsStore.h"

#include <QAction>

namespace velmo {

// Makes a checkable action for each table entry and moves its state between the menu and the
// settings store. Load should come before SetForThisStart, which remembers the item's current
// state as the one to store. Choosing the item from the menu drops that memory, while setChecked
// does not, since it sends no triggered signal.
OptionChecks::OptionChecks(QObject* owner, const QString& category) {
  entries_.reserve(std::size(kOptionChecks));
  for (const OptionCheck& check : kOptionChecks) {
    auto* item = new QAction(QString::fromUtf8(check.caption), owner);
    item->setObjectName(QString::fromUtf8(check.name));
    item->setProperty("category", category);
    item->setCheckable(true);
    item->setChecked(check.setting->absent.value_or(0) != 0);
    entries_.push_back({check.setting, item, std::nullopt});
    // A choice of the menu is stored, whatever this start's own choice was.
    QObject::connect(item, &QAction::triggered, item, [this, setting = check.setting] {
      for (Entry& e : entries_)
        if (e.setting == setting) e.toStore.reset();
    });
  }
}

QList<QAction*> OptionChecks::Items() const {
  QList<QAction*> items;
  for (const Entry& entry : entries_) items << entry.item;
  return items;
}

const OptionChecks::Entry* OptionChecks::Find(const StoredSetting& setting) const {
  for (const Entry& entry : entries_)
    if (entry.setting == &setting) return &entry;
  return nullptr;
}

QAction* OptionChecks::Item(const StoredSetting& setting) const {
  const Entry* entry = Find(setting);
  return entry ? entry->item : nullptr;
}

bool OptionChecks::Checked(const StoredSetting& setting) const {
  const Entry* entry = Find(setting);
  return entry && entry->item->isChecked();
}

QList<FlagChoice> OptionChecks::Shown() const {
  QList<FlagChoice> shown;
  for (const Entry& entry : entries_) shown.append({entry.setting, entry.item->isChecked()});
  return shown;
}

void OptionChecks::Load() {
  for (const Entry& entry : entries_) entry.item->setChecked(ReadFlagSetting(*entry.setting));
}

void OptionChecks::SetForThisStart(const StoredSetting& setting, bool checked) {
  auto* entry = const_cast<Entry*>(Find(setting));
  if (!entry) return;
  // Only the first override is remembered. If the stored value is on and the item is set off and
  // then on again, toStore still holds the original on.
  if (!entry->toStore) entry->toStore = entry->item->isChecked();
  entry->item->setChecked(checked);
}

void OptionChecks::Save() const {
  // A remembered value wins over the item's state: stored on but overridden to off for this start
  // writes 1.
  for (const Entry& entry : entries_)
    WriteSetting(*entry.setting, entry.toStore.value_or(entry.item->isChecked()) ? 1 : 0);
}

}  // namespace velmo
