import { useEffect, useRef, useState, type CSSProperties } from "react";
import type { AppInfo, Platform, PrinterDevice, UpdateCheckResult } from "../../platform";
import { cardStyle } from "../../shared/card-style";
import { useServerChange } from "./ServerChangeQuestion";
import { testPrintBytes } from "./test-print";

export interface SettingsViewProps {
  platform: Platform;
  /** The store-server address the workstation runs with. */
  currentApiUrl?: string | null;
  onSaveUrl: (url: string) => void;
}

/** Shown until the shell has answered with application information that passes its check. */
export const DEFAULT_APP_INFO = { productName: "Quellor Desktop", version: "0.1.0", os: "windows" } as const;

export const SERVER_URL_PLACEHOLDER = "https://pos.example.com/api/v1";

export const SETTINGS_TEXT = {
  printOk: "تم إرسال أمر طباعة الإيصال التجريبي بنجاح.",
  printFailed: "تعذر إرسال أمر الطباعة: ",
  drawerOk: "تم إرسال نبضة فتح درج النقدية بنجاح.",
  drawerFailed: "تعذر فتح درج النقدية: ",
  upToDate: "أنت تستخدم أحدث إصدار معتمد من تطبيق كويلوري.",
  checkOffline: "تعذر التحقق من التحديثات في وضع عدم الاتصال.",
  installing: "جارٍ تنزيل وتثبيت التحديث...",
  installFailed: "حدث خطأ أثناء تثبيت التحديث.",
} as const;

const columnStyle: CSSProperties = { display: "flex", flexDirection: "column", gap: "1rem", maxInlineSize: "720px" };
const cardSectionStyle: CSSProperties = { ...cardStyle, display: "flex", flexDirection: "column", gap: "1rem" };
const cardHeadingStyle: CSSProperties = { margin: 0, fontSize: "1.05rem", color: "var(--ql-accent)" };
const labelStyle: CSSProperties = { display: "block", fontSize: "0.9rem", marginBlockEnd: "0.35rem" };
const fieldStyle: CSSProperties = { inlineSize: "100%" };
const buttonRowStyle: CSSProperties = { display: "flex", flexWrap: "wrap", gap: "0.75rem" };
const messageBoxStyle: CSSProperties = { padding: "0.75rem 1rem", borderRadius: "var(--ql-radius)" };

/** A printer's name as the list gave it; the shell's list is not checked, so anything else reads as none. */
function printerName(printer: PrinterDevice | null | undefined): string {
  const name: unknown = printer?.name;
  return typeof name === "string" ? name : "";
}

/** A failure as text for the status line: the shell's error string, or the error's own text. */
function failureText(failure: unknown): string {
  try {
    return String(failure);
  } catch {
    return "";
  }
}

function updateAvailable(result: UpdateCheckResult | null): boolean {
  return result?.available === true;
}

function availableMessage(result: UpdateCheckResult): string {
  const version: unknown = result.version;
  return `يتوفر إصدار جديد: v${typeof version === "string" && version !== "" ? version : "أحدث"}!`;
}

/** Receipt printer, cash drawer, store-server address, application version and updates. */
export function SettingsView({ platform, currentApiUrl, onSaveUrl }: SettingsViewProps) {
  const [printers, setPrinters] = useState<PrinterDevice[]>([]);
  const [selectedPrinter, setSelectedPrinter] = useState("");
  const [serverUrl, setServerUrl] = useState(currentApiUrl ?? "");
  const [hardwareStatus, setHardwareStatus] = useState<string | null>(null);
  const [appInfo, setAppInfo] = useState<AppInfo | null>(null);
  const [isCheckingUpdate, setIsCheckingUpdate] = useState(false);
  const [updateResult, setUpdateResult] = useState<UpdateCheckResult | null>(null);
  const [updateMessage, setUpdateMessage] = useState<string | null>(null);

  // Another address while sales wait for this one asks first.
  const serverChange = useServerChange(currentApiUrl, onSaveUrl);

  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // Asked at start and again whenever the chosen printer changes.
  useEffect(() => {
    platform.shell.appInfo().then(
      (info) => {
        if (mounted.current) setAppInfo(info);
      },
      () => undefined, // keep what there was; the defaults show until an answer passes
    );
    platform.printer.listPrinters().then(
      (list) => {
        if (!mounted.current) return;
        const devices = Array.isArray(list) ? list : [];
        setPrinters(devices);
        // A choice already made is never replaced by a later list.
        if (devices.length > 0) setSelectedPrinter((current) => (current === "" ? printerName(devices[0]) : current));
      },
      () => undefined,
    );
  }, [platform, selectedPrinter]);

  const handleTestPrint = async () => {
    let status: string = SETTINGS_TEXT.printOk;
    try {
      await platform.printer.printRaw(testPrintBytes(selectedPrinter));
    } catch (failure) {
      status = SETTINGS_TEXT.printFailed + failureText(failure);
    }
    if (mounted.current) setHardwareStatus(status);
  };

  const handleTestDrawer = async () => {
    let status: string = SETTINGS_TEXT.drawerOk;
    try {
      await platform.printer.openCashDrawer(selectedPrinter === "" ? undefined : selectedPrinter);
    } catch (failure) {
      status = SETTINGS_TEXT.drawerFailed + failureText(failure);
    }
    if (mounted.current) setHardwareStatus(status);
  };

  const handleCheckUpdate = async () => {
    setIsCheckingUpdate(true);
    setUpdateMessage(null);
    try {
      const result = await platform.updater.check();
      if (!mounted.current) return;
      setUpdateResult(result);
      setUpdateMessage(updateAvailable(result) ? availableMessage(result) : SETTINGS_TEXT.upToDate);
    } catch {
      if (mounted.current) setUpdateMessage(SETTINGS_TEXT.checkOffline);
    } finally {
      if (mounted.current) setIsCheckingUpdate(false);
    }
  };

  const handleInstallUpdate = async () => {
    setUpdateMessage(SETTINGS_TEXT.installing);
    try {
      await platform.updater.downloadAndInstall();
    } catch {
      if (mounted.current) setUpdateMessage(SETTINGS_TEXT.installFailed);
    }
  };

  const shownInfo = appInfo ?? DEFAULT_APP_INFO;
  const available = updateAvailable(updateResult);

  return (
    <section className="workstation__content" data-view="settings" dir="rtl">
      {/* The column is at most 720px wide; the scrolling area around it keeps the full width,
          so its scroll bar stands at the window's edge rather than beside the column. */}
      <div style={columnStyle}>
        <h2 style={{ margin: 0, fontSize: "1.25rem" }}>إعدادات المنظومة ومحطة العمل</h2>

        {hardwareStatus !== null && (
          <div role="status" data-part="hardware-status" style={{ ...messageBoxStyle, background: "#dcfce7", color: "#166534", fontWeight: 700 }}>
            {hardwareStatus}
          </div>
        )}

        <section style={cardSectionStyle} data-part="hardware">
          <h3 style={cardHeadingStyle}>🖨️ إدارة الطابعات الحرارية ودرج النقدية</h3>
          <div>
            <label htmlFor="settings-printer" style={labelStyle}>
              طابعة الفواتير الافتراضية (58mm / 80mm ESC/POS)
            </label>
            <select
              id="settings-printer"
              className="pos-search-input"
              style={fieldStyle}
              value={selectedPrinter}
              onChange={(event) => setSelectedPrinter(event.target.value)}
            >
              {printers.length === 0 ? (
                <option value="">(طابعة النظام الافتراضية)</option>
              ) : (
                printers.map((printer, index) => (
                  <option key={index} value={printerName(printer)}>
                    {printerName(printer)}
                  </option>
                ))
              )}
            </select>
          </div>
          <div style={buttonRowStyle}>
            <button type="button" className="boot__button" data-action="test-print" onClick={() => void handleTestPrint()}>
              طباعة إيصال فحص تجريبي
            </button>
            <button
              type="button"
              className="boot__button"
              data-action="test-drawer"
              style={{ background: "#0284c7" }}
              onClick={() => void handleTestDrawer()}
            >
              فتح درج النقدية الكهروميكانيكي
            </button>
          </div>
        </section>

        <section style={cardSectionStyle} data-part="server">
          <h3 style={cardHeadingStyle}>🌐 ربط خادم المنصة (Backend API)</h3>
          <div>
            <label htmlFor="settings-server-url" style={labelStyle}>
              عنوان الخادم الموحد
            </label>
            <input
              id="settings-server-url"
              type="text"
              className="pos-search-input"
              dir="ltr"
              style={fieldStyle}
              placeholder={SERVER_URL_PLACEHOLDER}
              value={serverUrl}
              onChange={(event) => setServerUrl(event.target.value)}
            />
          </div>
          <div style={buttonRowStyle}>
            <button type="button" className="boot__button" data-action="save-server" onClick={() => serverChange.request(serverUrl)}>
              حفظ إعدادات الخادم
            </button>
          </div>
        </section>

        <section style={cardSectionStyle} data-part="application">
          <h3 style={cardHeadingStyle}>🔄 إصدار النظام والتحديث التلقائي (Auto-Updater)</h3>
          <div style={{ display: "flex", alignItems: "center", justifyContent: "space-between", gap: "1rem", flexWrap: "wrap" }}>
            <div>
              <div data-part="product-name" style={{ fontWeight: 700 }}>
                {shownInfo.productName}
              </div>
              <div data-part="version-line" style={{ fontSize: "0.9rem", color: "var(--ql-ink-muted)" }}>
                {`الإصدار الحالي: v${shownInfo.version} (${shownInfo.os})`}
              </div>
            </div>
            <button
              type="button"
              className="boot__button"
              data-action="check-update"
              disabled={isCheckingUpdate}
              onClick={() => void handleCheckUpdate()}
            >
              {isCheckingUpdate ? "جارٍ الفحص..." : "فحص التحديثات الآن"}
            </button>
          </div>
          {updateMessage !== null && (
            <div
              role="status"
              data-part="update-message"
              style={{
                ...messageBoxStyle,
                display: "flex",
                flexDirection: "column",
                alignItems: "flex-start",
                gap: "0.75rem",
                ...(available ? { background: "#fef3c7", color: "#92400e" } : { background: "#f1f5f9", color: "var(--ql-ink)" }),
              }}
            >
              <span>{updateMessage}</span>
              {available && (
                <button
                  type="button"
                  className="boot__button"
                  data-action="install-update"
                  style={{ background: "#059669" }}
                  onClick={() => void handleInstallUpdate()}
                >
                  تنزيل وتثبيت التحديث الآن
                </button>
              )}
            </div>
          )}
        </section>
      </div>
      {serverChange.dialog}
    </section>
  );
}
