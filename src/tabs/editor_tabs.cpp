/*
 * Holds the one table of editor tabs and the lookups over it. The bar is the leading run of rows
 * that have a caption: DrawnRows counts that run, and BarTabs cuts it from the table. A
 * compile-time check keeps the captioned rows together at the front. FindEditorTab matches any
 * row, while FindDrawnTab also requires a caption and a builder.
 */
#include "tabs/editor_tabs.h"

#include <array>

#include "platform/code_page.h"
#include "tabs/client_tabs.h"
#include "tabs/configuration_tab.h"
#include "tabs/payment_tab.h"
#include "tabs/plus_tabs.h"
#include "tabs/shipping_tab.h"
#include "tabs/tax_tab.h"

namespace tvr::tabs {

namespace {

// Row order matters: the nine captioned rows come first, so DrawnRows returns 9 and BarTabs is the
// first 9 rows. The two rows without a caption follow and never appear in the bar.
constexpr std::array<EditorTab, 11> kTabs{{
    {"General", "    General     ", ShowGeneralTab, SaveGeneralTab},
    {"Tulvar", "      Tulvar      ", ShowTulvarTab, SaveTulvarTab},
    {"Customize", "  Customize  ", ShowCustomizeTab, SaveCustomizeTab},
    {"Customize 2", "Customize 2 ", ShowCustomize2Tab, SaveCustomize2Tab},
    {"Payment", "   Payment    ", ShowPaymentTab, SavePaymentTab},
    {"Tax", "        Tax         ", ShowTaxTab, SaveTaxTab},
    {"Shipping", "    Shipping   ", ShowShippingTab, SaveShippingTab},
    {"Orders", "     Orders      ", ShowOrdersTab, SaveOrdersTab},
    {"Tulvar+", "     Tulvar+     ", ShowPlusTab, SavePlusTab},
    {"Payment-Old", "", nullptr, SavePaymentOldTab},
    {"Configuration", "", nullptr, SaveConfigurationTab},
}};

// The bar: the drawn rows (those with a button caption), which come first.
constexpr std::size_t DrawnRows() {
  std::size_t count = 0;
  while (count < kTabs.size() && !kTabs[count].caption.empty()) ++count;
  return count;
}
// Fails the build when a captioned row follows an uncaptioned one, because BarTabs would then
// silently leave that row out of the bar.
static_assert(
    [] {
      for (std::size_t i = DrawnRows(); i < kTabs.size(); ++i) {
        if (!kTabs[i].caption.empty()) return false;
      }
      return true;
    }(),
    "the drawn tabs come first, in bar order");

}  // namespace

std::span<const EditorTab> EditorTabs() { return kTabs; }

std::span<const EditorTab> BarTabs() { return std::span(kTabs).first(DrawnRows()); }

const EditorTab* FindEditorTab(std::string_view name) {
  for (const EditorTab& tab : kTabs) {
    // Names are compared without letter case, and the first matching row wins.
    if (platform::EqualsIgnoringCase(tab.name, name)) return &tab;
  }
  return nullptr;
}

const EditorTab* FindDrawnTab(std::string_view name) {
  const EditorTab* tab = FindEditorTab(name);
  // A drawn tab needs both a caption and a builder, so rows stored without a page never count as
  // shown.
  return tab != nullptr && !tab->caption.empty() && tab->show != nullptr ? tab : nullptr;
}

}  // namespace tvr::tabs
