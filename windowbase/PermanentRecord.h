#pragma once

#include <QString>

#include <optional>

struct TaxGroupSettings;

// The questions asked before an action that writes a permanent record into the fiscal memory.
// No is the default and Esc answers No: a stray key press must not make such a record. The
// memory holds a limited number of records of each kind, so a write that only repeats what the
// printer holds still uses one up.

// Before the daily closing (Z report), from the fiscalization menu and the reports menu.
bool ConfirmDailyClosing();
// Before the fiscalization.
bool ConfirmFiscalization();

// Before the tax rates are written: every group with what the window last read from the printer
// beside what will be written; old is empty when the window holds no reading.
QString TaxRatesQuestion(const std::optional<TaxGroupSettings>& old, const TaxGroupSettings& next);
bool ConfirmTaxRatesWrite(const std::optional<TaxGroupSettings>& old, const TaxGroupSettings& next);

// Before the fiscal-memory number is written: the six digits held (empty when never written;
// no value when they could not be read) and the six to be written.
QString IbfmQuestion(const std::optional<QString>& oldDigits, const QString& nextDigits);
bool ConfirmIbfmWrite(const std::optional<QString>& oldDigits, const QString& nextDigits);
