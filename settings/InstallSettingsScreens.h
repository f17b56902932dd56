#pragma once
// Registers the settings and lock screens with the screen makers:
// "VQSettingVC", "VQSettingDetailsVC" (args "settingDetailType"),
// "VQMainPasscodeVC", "VQPasscodeVC" (args "fromWhere"), "VQAppRateVC" and "PrivacyVC".
void installSettingsScreens();
