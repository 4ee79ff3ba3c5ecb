// The security tab of the profile and security dialog: whether PIN protection is on (and the switch),
// the operations it guards, and the form that sets, changes or deletes the PIN.
import { KeyRound, ShieldAlert, ShieldCheck, Trash2 } from 'lucide-react';
import { PIN_MAX_LENGTH } from './profileRules';
import type { PinActions, PinForm } from './useProfileSecurity';

function PinField(props: { label: string; value: string; onChange: (v: string) => void; testId: string }) {
  return (
    <label className="form-group flex-1">
      <span className="form-label">{props.label}</span>
      <input
        type="password"
        className="form-input tracking-widest"
        autoComplete="off"
        maxLength={PIN_MAX_LENGTH}
        placeholder="••••"
        value={props.value}
        onChange={(e) => props.onChange(e.target.value)}
        data-testid={props.testId}
      />
    </label>
  );
}

export function SecurityTab({ form, pin }: { form: PinForm; pin: PinActions }) {
  return (
    <div className="dialog-body">
      <div
        className="flex items-center gap-3 rounded-lg border p-3"
        style={
          pin.protectionActive
            ? { borderColor: 'rgba(26,127,55,0.4)', background: 'rgba(26,127,55,0.08)' }
            : { borderColor: 'rgba(207,34,46,0.4)', background: 'rgba(207,34,46,0.08)' }
        }
        data-testid="pin-status"
      >
        {pin.protectionActive ? (
          <ShieldCheck size={22} color="#1a7f37" aria-hidden />
        ) : (
          <ShieldAlert size={22} color="#cf222e" aria-hidden />
        )}
        <div className="flex-1">
          <div className="font-semibold" style={{ color: pin.protectionActive ? '#1a7f37' : '#cf222e' }}>
            {pin.protectionActive ? 'High-Risk Actions PIN Protected' : 'PIN Protection Not Active'}
          </div>
          <div className="text-[11px]" style={{ color: 'var(--text-muted)' }}>
            {pin.protectionActive
              ? 'All DROP, DELETE, TRUNCATE, and Kill commands require PIN verification.'
              : 'Enable PIN protection to prevent accidental data loss and unauthorized deletions.'}
          </div>
        </div>
        {pin.hasPin && (
          <button
            type="button"
            className="mac-button-secondary"
            disabled={pin.busy}
            onClick={() => void pin.toggleProtection()}
          >
            {pin.protectionActive ? 'Disable Protection' : 'Enable Protection'}
          </button>
        )}
      </div>

      <div className="rounded-lg border p-3" style={{ borderColor: 'var(--border)', background: 'var(--bg-card)' }}>
        <div className="mb-1 font-semibold">Protected Operations Include:</div>
        <ul className="list-disc pl-5 text-[11px]" style={{ color: 'var(--text-muted)' }}>
          <li>Drop Table &amp; Drop Database</li>
          <li>Truncate Table</li>
          <li>
            Dangerous SQL Queries (<code>DROP</code>, <code>TRUNCATE</code>, <code>DELETE</code>)
          </li>
          <li>Terminate / Kill MySQL Thread Processes</li>
          <li>Delete Saved Connections &amp; Databases</li>
        </ul>
      </div>

      <form
        className="flex flex-col gap-3"
        onSubmit={(e) => {
          e.preventDefault();
          void pin.savePin();
        }}
      >
        <div className="flex items-center gap-1.5 font-semibold">
          <KeyRound size={13} aria-hidden /> {pin.hasPin ? 'Change Security PIN' : 'Setup New Security PIN'}
        </div>
        {pin.hasPin && (
          <PinField label="Current PIN" value={form.currentPin} onChange={form.setCurrentPin} testId="pin-current" />
        )}
        <div className="flex gap-3">
          <PinField label="New PIN (4-8 digits)" value={form.newPin} onChange={form.setNewPin} testId="pin-new" />
          <PinField
            label="Confirm New PIN"
            value={form.confirmPin}
            onChange={form.setConfirmPin}
            testId="pin-confirm"
          />
        </div>
        {form.pinError && (
          <div role="alert" className="text-[12px]" style={{ color: '#cf222e' }}>
            {form.pinError}
          </div>
        )}
        <div className="flex items-center justify-between">
          {pin.hasPin ? (
            <button
              type="button"
              className="mac-button-danger flex items-center gap-1"
              disabled={pin.busy}
              onClick={() => void pin.deletePin()}
            >
              <Trash2 size={12} aria-hidden /> Delete PIN
            </button>
          ) : (
            <span />
          )}
          <button type="submit" className="mac-button-primary" disabled={pin.busy}>
            {pin.hasPin ? 'Update PIN' : 'Save & Activate PIN'}
          </button>
        </div>
      </form>
    </div>
  );
}
