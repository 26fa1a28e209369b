#pragma once

class QLineEdit;

// The article windows take numbers only.

// Discards (sets to 0) every typed character but Backspace and the digits.
void DigitKeyOnly(char& key);
// Makes the edit refuse any text but digits, however it arrives (typed, pasted, dropped).
void AcceptDigitsOnly(QLineEdit* edit);
