import type { Platform } from "../../platform";
import { PlaceholderPage } from "../../shared/PlaceholderPage";

export interface SettingsViewProps {
  platform: Platform;
  /** The store-server address the workstation runs with. */
  currentApiUrl?: string | null;
  onSaveUrl: (url: string) => void;
}

export function SettingsView({ currentApiUrl }: SettingsViewProps) {
  return (
    <PlaceholderPage view="settings" title="الإعدادات والأجهزة">
      {currentApiUrl && <code className="boot__address">{currentApiUrl}</code>}
    </PlaceholderPage>
  );
}
