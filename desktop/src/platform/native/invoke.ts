import type { LogRecordPayload, NativeBridgeInternals } from "../port";

// The same text as BRIDGE_NAME in ../bridge-name, written out on purpose: importing
// that module from here would pull it into this chunk, and the entry chunk would then
// load the whole native adapter eagerly. A test keeps the two equal.
export const BRIDGE_GLOBAL = "__quellorBridge";


/** The argument record of each native command; `undefined` for commands that take none. */
export interface CommandArgs {
  app_info: undefined;
  log_write: { record: LogRecordPayload };
  list_printers: undefined;
  print_raw: { data: number[] };
  open_cash_drawer: { printerName?: string };
  check_update: undefined;
  install_update: undefined;
  open_customer_display: undefined;
  read_settings: undefined;
  write_settings: { webAppUrl: string };
  read_auth_session: undefined;
  write_auth_session: { sessionJson: string };
  clear_auth_session: undefined;
}

export type CommandName = keyof CommandArgs;

/**
 * The reply each command is declared to give. `unknown` replies are checked by the
 * port that asked, so a change on the shell's side fails there, never in a view.
 */
export interface CommandResults {
  app_info: unknown;
  log_write: null;
  list_printers: unknown;
  print_raw: unknown;
  open_cash_drawer: unknown;
  check_update: unknown;
  install_update: unknown;
  open_customer_display: unknown;
  read_settings: string | null;
  write_settings: string;
  read_auth_session: string | null;
  write_auth_session: null;
  clear_auth_session: null;
}

type ArgList<N extends CommandName> = CommandArgs[N] extends undefined ? [] : [args: CommandArgs[N]];

function bridge(): Required<NativeBridgeInternals> {
  const candidate = (globalThis as Record<string, unknown>)[BRIDGE_GLOBAL] as NativeBridgeInternals | undefined;
  if (typeof candidate?.invoke !== "function") throw new Error("the desktop shell's bridge is not available");
  return candidate as Required<NativeBridgeInternals>;
}

// The page-side command wrapper: every command goes out with an argument object
// ({} for commands that take none) and without invoke options.
function invoke(name: CommandName, args?: object): Promise<unknown> {
  return bridge().invoke(name, args ?? {});
}

/**
 * Sends one native command. Resolves with the shell's reply; rejects with the
 * bridge's error value (a string for every error the shell gives).
 */
export async function call<N extends CommandName>(name: N, ...args: ArgList<N>): Promise<CommandResults[N]> {
  const record = args[0];
  return (await invoke(name, record === undefined ? undefined : { ...record })) as CommandResults[N];
}
